/*
 * Checks the text the About page shows for a build and the addresses its buttons open. build_lines
 * turns three recorded values into three labelled lines and is tested alone with a table of
 * inputs. Then a real page is built to see that its labels carry such lines, and its buttons are
 * clicked while DesktopCapture notes the opened addresses.
 */
#include "WebEngineTest.h"

#include "core/Constants.h"
#include "gui/settings/PageAbout.h"

#include <QLabel>
#include <QPushButton>

// The About page: which build this is, and the three ways to the project.
class TestPageAbout : public QObject
{
    Q_OBJECT

private slots:
    void buildLines_data()
    {
        // A row's "recorded" list holds channel, provider and repository in that order, since
        // buildLines passes entries 0, 1 and 2 by position; a shorter list would be read past its
        // end.
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing recorded") << QStringList {QString(), QString(), QString()}
                                          << QStringList {QStringLiteral("Build channel: Custom"),
                                                          QStringLiteral("Build Provider: Unknown"),
                                                          QStringLiteral("Build Repository: Unknown")};
        QTest::newRow("configured") << QStringList {QStringLiteral("Community"), QStringLiteral("Debian"),
                                                    QStringLiteral("https://salsa.debian.org/tavelo")}
                                    << QStringList {QStringLiteral("Build channel: Community"),
                                                    QStringLiteral("Build Provider: Debian"),
                                                    QStringLiteral(
                                                        "Build Repository: https://salsa.debian.org/tavelo")};
        // One space for the channel still gives "Custom", and two spaces for the provider still
        // give "Unknown", just as null strings do.
        QTest::newRow("blanks count as nothing")
            << QStringList {QStringLiteral(" "), QStringLiteral("  "), QString()}
            << QStringList {QStringLiteral("Build channel: Custom"),
                            QStringLiteral("Build Provider: Unknown"),
                            QStringLiteral("Build Repository: Unknown")};
    }

    void buildLines()
    {
        QFETCH(QStringList, recorded);
        QFETCH(QStringList, lines);
        QCOMPARE(PageAbout::build_lines(recorded.at(0), recorded.at(1), recorded.at(2)), lines);
    }

    // This test build records nothing, as a build from a plain checkout.
    void thePageShowsThisBuild()
    {
        PageAbout page;
        QCOMPARE(page.objectName(), QStringLiteral("PageAbout"));
        QCOMPARE(page.name_app->text(), APP_NAME);
        QCOMPARE(page.version_app->text(), QStringLiteral("Version: ") + APP_VERSION);
        // Only the start is compared: QT_VERSION_STR is fixed at compile time, and the text after
        // the dash is left open.
        QVERIFY(page.qt_version->text().startsWith(QStringLiteral("Qt: ") + QStringLiteral(QT_VERSION_STR)
                                                   + QStringLiteral(" - ")));
        QCOMPARE(page.labelBuildChannel->text(), QStringLiteral("Build channel: Custom"));
        QCOMPARE(page.labelBuildProvider->text(), QStringLiteral("Build Provider: Unknown"));
        QCOMPARE(page.labelBuildRepository->text(), QStringLiteral("Build Repository: Unknown"));
        QVERIFY(!page.icon->icon().isNull());
        QVERIFY(!page.btnDonate->isCheckable());
    }

    void theButtonsOpenTheProjectsAddresses()
    {
        // Must exist before the clicks so that it receives the https addresses; they are kept in
        // click order, which the list below relies on.
        DesktopCapture desktop({QStringLiteral("https")});
        PageAbout page;
        page.btnDonate->click();
        page.btnLeanMore->click();
        page.btnReportIssue->click();
        QCOMPARE(desktop.opened,
                 (QList<QUrl> {QUrl(DONATION_PAGE_URL), QUrl(PROJECT_PAGE_URL), QUrl(BUG_REPORT_URL)}));
    }
};

TAVELO_TEST_MAIN(TestPageAbout)
#include "TestPageAbout.moc"
