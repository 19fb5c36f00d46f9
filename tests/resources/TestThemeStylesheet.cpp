#include "TestMain.h"

#include "resources/ThemeStylesheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The style sheet of each theme, byte for byte as the program has always
// produced it: the pieces are written once and coloured per theme.
class TestThemeStylesheet : public QObject
{
    Q_OBJECT

private slots:
    void eachThemeAsBefore_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }

    void eachThemeAsBefore()
    {
        QFETCH(QString, theme);
        QFile fixture(QStringLiteral(TAVELO_FIXTURES_DIR "/stylesheet/") + theme + QStringLiteral(".qss"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(ThemeStylesheet::get_stylesheet(theme), QString::fromUtf8(fixture.readAll()));
    }

    // No role is left unfilled in either theme.
    void everyRoleFilled()
    {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
            QVERIFY(!ThemeStylesheet::get_stylesheet(theme).contains(
                QRegularExpression(QStringLiteral(R"(\{[a-z_0-9]+\})"))));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestThemeStylesheet)
#include "TestThemeStylesheet.moc"
