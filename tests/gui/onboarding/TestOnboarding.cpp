#include "TestMain.h"

#include "core/Constants.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

// The first-run wizard with the program's real start-up: each run is a
// process of its own (tavelo_onboarding_probe) whose wizard is answered by a
// script; what it saw comes back on its standard output, what it stored in
// the settings file.
class TestOnboarding : public QObject
{
    Q_OBJECT

private:
    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
    }

    static QVariant stored(const QString &key)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        return file.value(key);
    }

    static void store(const QString &key, const QVariant &value)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(key, value);
    }

    struct Run
    {
        int status = -1;
        QStringList lines;
        bool saw(const QString &line) const { return lines.contains(line); }
    };

    // One start of the program; `script` answers the wizard if it shows.
    static Run start(const QString &script, bool flatpak = false, const QStringList &arguments = {},
                     const QMap<QString, QString> &environment = {})
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QStringLiteral("TAVELO_PROBE_SCRIPT"), script);
        if (flatpak)
            variables.insert(QStringLiteral("TAVELO_PROBE_FLATPAK"), QStringLiteral("1"));
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            variables.insert(it.key(), it.value());
        QProcess probe;
        probe.setProcessEnvironment(variables);
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(TAVELO_ONBOARDING_PROBE), arguments);
        Run run;
        if (!probe.waitForStarted() || !probe.waitForFinished(90000)) {
            probe.kill();
            probe.waitForFinished();
            qWarning() << "the program did not end:" << probe.readAllStandardOutput();
            return run;
        }
        run.status = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -2;
        for (const QString &line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n')) {
            if (line.startsWith(QStringLiteral("probe: ")))
                run.lines << line.mid(7);
        }
        return run;
    }

private slots:
    void init()
    {
        QFile::remove(settingsFile());
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") + APP_DESKTOP_ID
                      + QStringLiteral(".desktop"));
        store(QStringLiteral("website/open_page"), false);
    }

    void aFirstStartWalksThroughTheWizardOnce()
    {
        const Run first = start(QStringLiteral("next,next,next,finish"));
        QCOMPARE(first.status, 0);
        QVERIFY2(first.saw(QStringLiteral("wizard shown")), qPrintable(first.lines.join(u'\n')));
        QCOMPARE(first.lines.filter(QStringLiteral("step ")),
                 (QStringList {QStringLiteral("step Step 1/4"), QStringLiteral("step Step 2/4"),
                               QStringLiteral("step Step 3/4"), QStringLiteral("step Step 4/4")}));
        QCOMPARE(stored(QStringLiteral("onboarding/completed")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("onboarding/version")).toInt(), 2);
        QCOMPARE(stored(QStringLiteral("onboarding/last_environment")).toString(), QStringLiteral("local"));
        // The choices as shown, defaults included.
        QCOMPARE(stored(QStringLiteral("notification/app")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("notification/donation_message")).toString(), QStringLiteral("false"));
        QCOMPARE(stored(QStringLiteral("system/spellCheckers")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("system/start_system")).toString(), QStringLiteral("false"));
        QVERIFY(first.saw(QStringLiteral("flatpak button no")));

        const Run second = start(QString());
        QCOMPARE(second.status, 0);
        QVERIFY2(second.saw(QStringLiteral("wizard none")), qPrintable(second.lines.join(u'\n')));
    }

    void closingTheWizardStoresNothingAndShowsTheWindow()
    {
        store(QStringLiteral("system/start_background"), true);
        const Run run = start(QStringLiteral("next,uncheck:cb_spellcheck,close"), false,
                              {QStringLiteral("--hideStart")});
        QCOMPARE(run.status, 0);
        QVERIFY(run.saw(QStringLiteral("wizard shown")));
        // The probe only quits once the window is up: starting hidden lost.
        QVERIFY2(run.saw(QStringLiteral("wizard was shown")), qPrintable(run.lines.join(u'\n')));
        for (const char *key : {"onboarding/completed", "onboarding/version", "onboarding/last_environment",
                                "system/spellCheckers", "notification/app"})
            QVERIFY2(!stored(QLatin1String(key)).isValid(), key);
        QVERIFY(start(QStringLiteral("close")).saw(QStringLiteral("wizard shown")));
    }

    void anOlderWizardVersionShowsItAgain()
    {
        store(QStringLiteral("onboarding/completed"), true);
        store(QStringLiteral("onboarding/version"), 1);
        store(QStringLiteral("onboarding/last_environment"), QStringLiteral("local"));
        QVERIFY(start(QStringLiteral("close")).saw(QStringLiteral("wizard shown")));
    }

    void movingIntoFlatpakShowsItAgainWithTheSandboxStep()
    {
        QCOMPARE(start(QStringLiteral("next,next,next,finish")).status, 0);
        const Run run = start(QStringLiteral("next,report,next,next,next,finish"), true);
        QVERIFY2(run.saw(QStringLiteral("wizard shown")), qPrintable(run.lines.join(u'\n')));
        QCOMPARE(run.lines.filter(QStringLiteral("step ")).first(), QStringLiteral("step Step 1/5"));
        QCOMPARE(run.lines.filter(QStringLiteral("step ")).last(), QStringLiteral("step Step 5/5"));
        // The window system is the sandbox's permission there.
        QVERIFY(run.saw(QStringLiteral("box cb_wayland checked=0 enabled=0")));
        QVERIFY(run.saw(QStringLiteral("flatpak button yes")));
        QCOMPARE(stored(QStringLiteral("onboarding/last_environment")).toString(), QStringLiteral("flatpak"));
        // And back out of it.
        QVERIFY(start(QStringLiteral("close")).saw(QStringLiteral("wizard shown")));
    }

    void notificationsOffDisablesTheirOptionsButKeepsThem()
    {
        const Run run
            = start(QStringLiteral("next,next,uncheck:cb_show_photo,uncheck:cb_notifications,report,"
                                   "check:cb_notifications,uncheck:cb_notifications,report,next,finish"));
        QCOMPARE(run.status, 0);
        for (const char *box : {"cb_message_preview", "cb_show_name", "cb_donation_message"})
            QVERIFY2(run.saw(QStringLiteral("box %1 checked=%2 enabled=0")
                                 .arg(QLatin1String(box))
                                 .arg(box == QByteArrayView("cb_donation_message") ? 0 : 1)),
                     qPrintable(run.lines.join(u'\n')));
        QVERIFY(run.saw(QStringLiteral("box cb_show_photo checked=0 enabled=0")));
        QCOMPARE(stored(QStringLiteral("notification/app")).toString(), QStringLiteral("false"));
        QCOMPARE(stored(QStringLiteral("notification/show_msg")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("notification/show_name")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("notification/show_photo")).toString(), QStringLiteral("false"));
    }

    void startingWithTheSystemWritesTheAutostartEntry()
    {
        const Run run
            = start(QStringLiteral("next,check:cb_start_system,check:cb_quit_in_close,next,next,finish"));
        QCOMPARE(run.status, 0);
        QCOMPARE(stored(QStringLiteral("system/start_system")).toString(), QStringLiteral("true"));
        QCOMPARE(stored(QStringLiteral("system/quit_in_close")).toString(), QStringLiteral("true"));
        QFile entry(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/") + APP_DESKTOP_ID
                    + QStringLiteral(".desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains("Exec=tavelo %u --hideStart"));
    }

    void flatsealAddressLandsOnTheClipboardWhenNothingOpensIt_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("clipboard");
        // On X (the offscreen platform opens nothing at all) and with no
        // xdg-open on the path (the run's PATH is an empty folder), the
        // browser variable is all the desktop has.
        QTest::newRow("a desktop that refuses") << "/nonexistent/browser" << FLATSEAL_PAGE_URL;
        QTest::newRow("a desktop that opens it") << "/bin/true" << QString();
    }

    void flatsealAddressLandsOnTheClipboardWhenNothingOpensIt()
    {
        QFETCH(QString, browser);
        QFETCH(QString, clipboard);
        QTemporaryDir emptyPath;
        QVERIFY(emptyPath.isValid());
        const Run run
            = start(QStringLiteral("next,next,next,flatseal,close"), true, {},
                    {{QStringLiteral("BROWSER"), browser}, {QStringLiteral("PATH"), emptyPath.path()}});
        QVERIFY2(run.saw(QStringLiteral("clipboard [%1]").arg(clipboard)), qPrintable(run.lines.join(u'\n')));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestOnboarding)
#include "TestOnboarding.moc"
