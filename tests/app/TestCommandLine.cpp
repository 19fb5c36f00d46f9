#include "StdoutCapture.h"
#include "TestMain.h"

#include "app/CommandLine.h"
#include "models/User.h"
#include "services/SettingsManager.h"

#include <QFile>
#include <QProcess>
#include <QSettings>

using Pairs = QList<QPair<QString, QString>>;

class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
    }

    // Reads the settings file the way another process would.
    static QVariant storedValue(const QString &key)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        return file.value(key);
    }

    // Keeps the first-run project page from being asked for.
    static void notFirstRun()
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("website/open_page"), false);
    }

private slots:
    void init()
    {
        QFile::remove(settingsFile());
        SettingsManager::reset();
    }

    void parsing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Pairs>("settings");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("hideStart");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("error");

        const QString link = QStringLiteral("https://api.whatsapp.com/send?phone=5511999999999");
        QTest::newRow("nothing") << QStringList() << Pairs() << false << false << QStringList() << false;
        QTest::newRow("one pair") << QStringList {QStringLiteral("--setSettings"),
                                                  QStringLiteral("users/size"), QStringLiteral("3")}
                                  << Pairs {{QStringLiteral("users/size"), QStringLiteral("3")}} << false
                                  << false << QStringList() << false;
        QTest::newRow("toolkit options left alone")
            << QStringList {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                            QStringLiteral("--wayland"), QStringLiteral("--hideStart"),
                            QStringLiteral("--unknown")}
            << Pairs() << true << true << QStringList() << false;
        QTest::newRow("chat link") << QStringList {link} << Pairs() << false << false << QStringList {link}
                                   << false;
        QTest::newRow("negative value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("x/y"), QStringLiteral("-1")}
            << Pairs {{QStringLiteral("x/y"), QStringLiteral("-1")}} << false << false << QStringList()
            << false;
        QTest::newRow("one value") << QStringList {QStringLiteral("--setSettings"),
                                                   QStringLiteral("users/size")}
                                   << Pairs() << false << false << QStringList() << true;
        QTest::newRow("option as value")
            << QStringList {QStringLiteral("--setSettings"), QStringLiteral("users/size"),
                            QStringLiteral("--wayland")}
            << Pairs() << false << false << QStringList() << true;
    }

    void parsing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Pairs, settings);
        QFETCH(bool, wayland);
        QFETCH(bool, hideStart);
        QFETCH(QStringList, links);
        QFETCH(bool, error);
        const CommandLine line = CommandLine::parse(QStringList {QStringLiteral("tavelo")} + arguments);
        QCOMPARE(!line.error.isEmpty(), error);
        if (error)
            return;
        QCOMPARE(line.setSettings, settings);
        QCOMPARE(line.wayland, wayland);
        QCOMPARE(line.hideStart, hideStart);
        QCOMPARE(line.chatLinks, links);
    }

    void setSettingsStoresTextAndTheProgramGoesOn()
    {
        notFirstRun();
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE),
                     {QStringLiteral("--setSettings"), QStringLiteral("users/size"), QStringLiteral("3")});
        QVERIFY(tavelo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(tavelo.peek(4096).contains("Configurando users/size para 3\n"), 20000);
        QTRY_COMPARE(storedValue(QStringLiteral("users/size")), QVariant(QStringLiteral("3")));
        QFile file(settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("size=3"));

        // It keeps running after storing the value.
        QVERIFY(!tavelo.waitForFinished(1500));
        QCOMPARE(tavelo.state(), QProcess::Running);
        tavelo.kill();
        tavelo.waitForFinished();

        // The account limit is now 3 (the program made the first account).
        while (User::count_users() < 3)
            QVERIFY(User::create_new_user());
        StdoutCapture capture;
        QVERIFY(!User::create_new_user());
        QVERIFY(capture.text().startsWith(QStringLiteral("Limite de 3 usuários atingido.")));
    }

    void setSettingsWithOneValueExitsWithStatus2()
    {
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE),
                     {QStringLiteral("--setSettings"), QStringLiteral("users/size")});
        QVERIFY(tavelo.waitForFinished(20000));
        QCOMPARE(tavelo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tavelo.exitCode(), 2);
        const QString errors = QString::fromUtf8(tavelo.readAllStandardError());
        QVERIFY2(errors.contains(QStringLiteral("usage: tavelo")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("error: argument --setSettings: expected 2 arguments")),
                 qPrintable(errors));
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void helpPrintsTheUsageText()
    {
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE), {QStringLiteral("-h")});
        QVERIFY(tavelo.waitForFinished(20000));
        QCOMPARE(tavelo.exitCode(), 0);
        const QString help = QString::fromUtf8(tavelo.readAllStandardOutput());
        QVERIFY(
            help.startsWith(QStringLiteral("usage: tavelo [-h] [--setSettings chave valor] [--wayland]")));
        QVERIFY(help.contains(QStringLiteral("Gerenciar configurações do tavelo")));
        QVERIFY(help.contains(QStringLiteral("Define uma configuração específica")));
        QVERIFY(help.contains(QStringLiteral("Força o uso do Wayland (QT_QPA_PLATFORM=wayland)")));
        QVERIFY(!QFile::exists(settingsFile()));
    }

    void theProjectPageIsOpenedOnlyOnTheFirstStart()
    {
        QProcess tavelo;
        tavelo.start(QStringLiteral(TAVELO_EXECUTABLE), QStringList());
        QVERIFY(tavelo.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(storedValue(QStringLiteral("website/open_page")),
                                  QVariant(QStringLiteral("false")), 20000);
        tavelo.kill();
        tavelo.waitForFinished();
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
