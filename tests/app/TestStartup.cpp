#include "FakeStatusNotifierWatcher.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include "accounts/ProcessMemory.h"
#include "config/Database.h"
#include "core/Constants.h"
#include "models/User.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the real program on a virtual X server and looks at it from outside,
// as the desktop would: which windows are mapped, and what a quit does.
class TestStartup : public QObject
{
    Q_OBJECT

private:
    // The desktop's tray, which the program hides its window in.
    FakeStatusNotifierWatcher m_tray;

    static QString settingsFile()
    {
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tavelo/Tavelo.conf");
    }

    static void setStored(const QString &key, const QVariant &value)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        file.setValue(key, value);
    }

    static QVariant stored(const QString &key)
    {
        QSettings file(settingsFile(), QSettings::IniFormat);
        return file.value(key);
    }

    static QString xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(15000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    static QString xprop(const QString &window, const QString &property)
    {
        QProcess tool;
        tool.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, property});
        tool.waitForFinished(15000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // Where the window is on the screen, as the X server has it.
    static QRect windowGeometry(const QString &window)
    {
        const QString text
            = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        QHash<QString, int> values;
        for (const QString &line : text.split(u'\n'))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    static QString visibleMainWindow()
    {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Tavelo$")});
    }

    struct Program
    {
        QProcess process;
        QByteArray output;
    };

    // Where each thread of a running program stands, as gdb sees it.
    static QString stacks(const Program &program)
    {
        if (program.process.state() != QProcess::Running)
            return QStringLiteral("(the program has ended)");
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"),
                  {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                   QString::number(program.process.processId()), QStringLiteral("-ex"),
                   QStringLiteral("thread apply all bt 30")});
        if (!gdb.waitForFinished(120000))
            gdb.kill();
        return QString::fromLocal8Bit(gdb.readAll());
    }

    // The first shown window of that exact title once the program has
    // mapped one. A program that never does is the test's failure: what it
    // printed and where its threads stand then are on the test's output.
    static QString shownWindow(const Program &program, const QString &title = QStringLiteral("Tavelo"))
    {
        const auto search = [&title] {
            return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                            QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
        };
        QString found;
        if (!TestSupport::waitUntil([&] { return !(found = search()).isEmpty(); },
                                    TestSupport::scaledWait(30000))) {
            qWarning().noquote() << "No window" << title << "shown; the program printed:\n"
                                 << QString::fromLocal8Bit(program.output) << "\nIts threads:\n"
                                 << stacks(program);
            return {};
        }
        return found.split(u'\n').first();
    }

    static void start(Program &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        program.process.setProcessEnvironment(environment);
        program.process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&program.process, &QProcess::readyRead, &program.process,
                         [&program] { program.output += program.process.readAll(); });
        program.process.start(QStringLiteral(TAVELO_EXECUTABLE), arguments);
        QVERIFY(program.process.waitForStarted());
    }

    static bool instanceAnswers()
    {
        QLocalSocket probe;
        probe.connectToServer(qEnvironmentVariable("XDG_RUNTIME_DIR")
                              + QStringLiteral("/tavelo-application"));
        return probe.waitForConnected(1000);
    }

    static void quitWithCtrlQ(Program &program, const QString &window)
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.output.contains("Expect troubles"), program.output.constData());
        QVERIFY2(!program.output.contains("still not deleted"), program.output.constData());
    }

    // No process below this one is left, once those that ended are reaped
    // (every process of the test's own has been waited for by then: what is
    // left came here as an orphan).
    static bool leftoversEnded()
    {
        const qint64 self = QCoreApplication::applicationPid();
        for (const qint64 pid : ProcessMemory::tree(self)) {
            if (pid != self)
                ::waitpid(pid_t(pid), nullptr, WNOHANG);
        }
        return ProcessMemory::tree(self).size() == 1;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QFAIL("xdotool is missing: run scripts/bootstrap");
        QVERIFY(!qEnvironmentVariable("DISPLAY").isEmpty());
        QVERIFY(m_tray.start());
    }

    void init()
    {
        QFile::remove(settingsFile());
        TestSupport::completeOnboarding();
        // One program per user: a start while an earlier one still runs
        // would only hand over to it.
        QTRY_VERIFY_WITH_TIMEOUT(!instanceAnswers(), 30000);
    }

    void aFirstStartShowsTheWindowAndQuitsCleanly()
    {
        Program program;
        start(program, {});
        const QString window = shownWindow(program);
        QVERIFY(!window.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("website/open_page")).toString(),
                                  QStringLiteral("false"), 10000);
        quitWithCtrlQ(program, window);
        // The quit stored the window's geometry for the next start.
        QVERIFY(!stored(QStringLiteral("main/geometry")).toByteArray().isEmpty());
    }

    // The pictures an earlier run's notifications left go at the next start,
    // and only then: a second start, which hands over to the running
    // program, leaves that one's pictures alone.
    void anEarlierRunsNotificationPicturesGo()
    {
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/tmp");
        QVERIFY(QDir().mkpath(folder));
        const auto write = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("PNG") == 3;
        };
        const QString left = folder + QStringLiteral("/Ana — Work.png");
        QVERIFY(write(left));
        Program program;
        start(program, {});
        // They go before the window is made.
        const QString window = shownWindow(program);
        QVERIFY(!window.isEmpty());
        QVERIFY(!QFile::exists(left));

        const QString shown = folder + QStringLiteral("/photo-shown.png");
        QVERIFY(write(shown));
        Program second;
        start(second, {});
        QTRY_VERIFY_WITH_TIMEOUT(second.process.state() == QProcess::NotRunning, 30000);
        QVERIFY(QFile::exists(shown));
        quitWithCtrlQ(program, window);
    }

    void theProjectPageIsOpenedOnlyOnTheFirstStart()
    {
        // The desktop's opener runs detached from the program: while this
        // process is a subreaper it comes here when the program ends, so the
        // test can wait for it to end too.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const auto notSubreaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
        // Only the program's leftovers may be counted: the tray's own process goes.
        m_tray.stop();
        const auto trayBack = qScopeGuard([this] { QVERIFY(m_tray.start()); });
        // A browser that only writes down what it was asked to open.
        QTemporaryDir folder;
        const QString browser = folder.filePath(QStringLiteral("browser"));
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.log\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BROWSER"), browser);
        const auto openedPages = [&browser] {
            QFile log(browser + QStringLiteral(".log"));
            return log.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                : QStringList();
        };

        for (int run = 1; run <= 2; ++run) {
            Program program;
            start(program, {QStringLiteral("--hideStart")}, environment);
            // The event loop runs: start-up, and the project page's turn in it, is over.
            QTRY_VERIFY_WITH_TIMEOUT(program.output.contains("You are not connected to the Internet."),
                                     30000);
            if (run == 1)
                QTRY_COMPARE_WITH_TIMEOUT(openedPages(), QStringList {PROJECT_PAGE_URL}, 20000);
            program.process.terminate();
            QVERIFY(program.process.waitForFinished(30000));
            QCOMPARE(program.process.exitCode(), 0);
            QCOMPARE(stored(QStringLiteral("website/open_page")), QVariant(QStringLiteral("false")));
        }
        // The second start opened nothing: everything the two starts left
        // running (an opener, the browser it starts) has ended, and the
        // browser wrote down the first start's page alone.
        QTRY_VERIFY_WITH_TIMEOUT(leftoversEnded(), 30000);
        QCOMPARE(openedPages(), QStringList {PROJECT_PAGE_URL});
    }

    void startingInTheBackground_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("startBackground");
        QTest::addColumn<bool>("tray");
        QTest::newRow("--hideStart") << QStringList {QStringLiteral("--hideStart")} << false << true;
        QTest::newRow("system/start_background") << QStringList() << true << true;
        QTest::newRow("no tray") << QStringList() << true << false;
    }

    void startingInTheBackground()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, startBackground);
        QFETCH(bool, tray);
        if (!tray)
            m_tray.stop();
        const auto trayBack = qScopeGuard([this] { QVERIFY(m_tray.start()); });
        setStored(QStringLiteral("website/open_page"), false);
        setStored(QStringLiteral("system/start_background"), startBackground);
        Program program;
        start(program, arguments);
        // The program is up once it has made the first account's profile.
        const QString profile
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/QtWebEngine/storage-whats");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(profile), 30000);
        // The failed page load is reported from the event loop, after the
        // window was shown or left hidden.
        QTRY_VERIFY_WITH_TIMEOUT(program.output.contains("You are not connected to the Internet."), 30000);
        if (tray) {
            QVERIFY(visibleMainWindow().isEmpty());
            // The icon is in the tray to bring it back.
            QTRY_VERIFY(!m_tray.items().isEmpty());
        } else {
            // Nothing to come back from: the window is there, minimized.
            const QString window = visibleMainWindow();
            QVERIFY2(!window.isEmpty(), program.output.constData());
            QVERIFY(xprop(window, QStringLiteral("WM_HINTS")).contains(QStringLiteral("Iconic")));
        }
        QVERIFY2(program.process.state() == QProcess::Running, program.output.constData());
        program.process.terminate();
        QVERIFY(program.process.waitForFinished(30000));
        QCOMPARE(program.process.exitCode(), 0);
    }

    void aSessionSignalQuitsThroughTheEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // What a logout does to a program that lives in the tray all day.
    void aSessionSignalQuitsThroughTheEventLoop()
    {
        QFETCH(int, signalNumber);
        setStored(QStringLiteral("website/open_page"), false);
        QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/db/tavelo.db"));
        Program program;
        start(program, {});
        const QString window = shownWindow(program);
        QVERIFY(!window.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        // The main keyboard's plus (with Shift on a US layout): xdotool maps the
        // keypad's to Ctrl+Alt+KP_Add under the newer keymaps of Debian
        // testing's X server, a key the menu's shortcut rightly ignores.
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+plus"), QStringLiteral("ctrl+plus"),
                 QStringLiteral("ctrl+w")});
        // Hidden to the tray: the keys before Ctrl+W have been handled.
        QTRY_VERIFY_WITH_TIMEOUT(visibleMainWindow().isEmpty(), 15000);
        QCOMPARE(::kill(pid_t(program.process.processId()), signalNumber), 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.output.contains("still not deleted"), program.output.constData());
        QVERIFY(!stored(QStringLiteral("main/geometry")).toByteArray().isEmpty());
        QVERIFY(!stored(QStringLiteral("main/windowState")).toByteArray().isEmpty());
        const QList<UserPtr> users = User::select();
        QCOMPARE(users.size(), 1);
        QCOMPARE(qRound(users.first()->zoomFactor() * 10), 12);
    }

    // The custom title bar, switched on from the command line: the window is
    // frameless, a chat link handed over brings it out of the tray, and the
    // place it was given comes back at the next start.
    void theCustomTitleBarFramesTheWindow()
    {
        setStored(QStringLiteral("website/open_page"), false);
        Program first;
        start(first, {QStringLiteral("--setSettings"), QStringLiteral("system/csr"), QStringLiteral("true")});
        QVERIFY(!shownWindow(first).isEmpty());
        const QStringList windows = visibleMainWindow().split(u'\n');
        // One window: the frame, with the main window inside it.
        QCOMPARE(windows.size(), 1);
        const QString frame = windows.first();
        const QString hints = xprop(frame, QStringLiteral("_MOTIF_WM_HINTS"));
        const QStringList fields = hints.section(u'=', 1).split(u',');
        QVERIFY2(fields.size() >= 3, qPrintable(hints));
        // Decorations asked for, and none of them.
        QVERIFY(fields.at(0).trimmed().toUInt(nullptr, 16) & 0x2);
        QCOMPARE(fields.at(2).trimmed().toUInt(nullptr, 16), 0u);

        xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), frame, QStringLiteral("120"),
                 QStringLiteral("90")});
        xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), frame, QStringLiteral("900"),
                 QStringLiteral("620")});
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(frame), QRect(120, 90, 900, 620), 10000);
        quitWithCtrlQ(first, frame);

        Program second;
        start(second, {QStringLiteral("--hideStart")});
        // Not asked through the channel: any connection raises the window.
        QTRY_VERIFY_WITH_TIMEOUT(second.output.contains("You are not connected to the Internet."), 30000);
        QVERIFY(visibleMainWindow().isEmpty());
        Program link;
        start(link, {QStringLiteral("whatsapp://send?phone=5511966665555")});
        QVERIFY(link.process.waitForFinished(30000));
        QCOMPARE(link.process.exitCode(), 0);
        const QString raised = shownWindow(second);
        QVERIFY(!raised.isEmpty());
        QCOMPARE(windowGeometry(raised), QRect(120, 90, 900, 620));
        QVERIFY(xprop(raised, QStringLiteral("_MOTIF_WM_HINTS")).contains(hints.section(u'=', 1)));
        quitWithCtrlQ(second, raised);
    }

    // A logout while the first-run wizard waits for an answer: the program
    // ends, and the wizard, not finished, is due again.
    void aSessionSignalDuringTheWizardEndsTheProgram()
    {
        setStored(QStringLiteral("website/open_page"), true);
        setStored(QStringLiteral("onboarding/completed"), false);
        Program program;
        start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^Welcome to Tavelo$")})
                                      .isEmpty(),
                                 30000);
        QCOMPARE(::kill(pid_t(program.process.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY2(!program.output.contains("still not deleted"), program.output.constData());
        QCOMPARE(stored(QStringLiteral("onboarding/completed")).toString(), QStringLiteral("false"));
        QVERIFY(!stored(QStringLiteral("main/geometry")).toByteArray().isEmpty());
        // On the way out nothing more is opened: the first-run page waits for a real start.
        QCOMPARE(stored(QStringLiteral("website/open_page")).toString(), QStringLiteral("true"));
    }

    // A logout cannot answer a question: with the window shown and the close
    // confirmation on, the signal still ends the program.
    void aSessionSignalAsksNothing()
    {
        setStored(QStringLiteral("website/open_page"), false);
        setStored(QStringLiteral("system/confirm_on_close"), true);
        Program program;
        start(program, {});
        QVERIFY(!shownWindow(program).isEmpty());
        QCOMPARE(::kill(pid_t(program.process.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process.exitCode(), 0);
        QVERIFY(stored(QStringLiteral("system/confirm_on_close")).toBool());
        setStored(QStringLiteral("system/confirm_on_close"), false);
    }

    // Closes the message box of that title with its default button, as a
    // user pressing Enter would.
    static void answerBox(const Program &program, const QString &title)
    {
        const QString box = shownWindow(program, title);
        QVERIFY(!box.isEmpty());
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    static void writeUnreadableDatabase()
    {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo");
        QDir(data).removeRecursively();
        QVERIFY(QDir().mkpath(data + QStringLiteral("/db")));
        QFile database(data + QStringLiteral("/db/tavelo.db"));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.write(QByteArray(8192, '\x5a'));
    }

    void aSessionSignalEndsAStartUpBox_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("signalNumber");
        const QString replaced = QStringLiteral("Accounts database replaced");
        QTest::newRow("database replaced, SIGTERM") << replaced << int(SIGTERM);
        QTest::newRow("database replaced, SIGINT") << replaced << int(SIGINT);
        QTest::newRow("database replaced, SIGHUP") << replaced << int(SIGHUP);
        QTest::newRow("database in use, SIGTERM")
            << QStringLiteral("Accounts database in use") << int(SIGTERM);
    }

    // A fatal signal before the settings have been read: the handler is
    // there from the first step. The settings file is a pipe nobody writes
    // to, so the start waits at its first read until the signal comes.
    void aFatalSignalBeforeTheSettingsAreReadIsLogged()
    {
        QFile::remove(settingsFile());
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile()).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(settingsFile()).constData(), 0600), 0);
        const QString log
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/crash-dumps/fatal-signals.log");
        QFile::remove(log);
        Program program;
        start(program, {});
        // The pipe opens for writing only once the program reads it.
        int writer = -1;
        // A loaded machine may take a while to load the program's libraries.
        QTRY_VERIFY_WITH_TIMEOUT(
            (writer = ::open(QFile::encodeName(settingsFile()).constData(), O_WRONLY | O_NONBLOCK)) >= 0,
            int(TestSupport::scaledWait(30000).count()));
        QCOMPARE(::kill(pid_t(program.process.processId()), SIGSEGV), 0);
        QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
        ::close(writer);
        QFile::remove(settingsFile());
        QCOMPARE(program.process.exitStatus(), QProcess::CrashExit);
        QFile written(log);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY2(text.contains("Fatal signal 11 (SIGSEGV)"), text.constData());
        QVERIFY2(text.contains("QSettings"), text.constData());
        TestSupport::completeOnboarding();
    }

    // A logout while the start waits for an answer: the program ends, as
    // it would with its window up, instead of staying until it is killed.
    void aSessionSignalEndsAStartUpBox()
    {
        QFETCH(QString, box);
        QFETCH(int, signalNumber);
        setStored(QStringLiteral("website/open_page"), false);
        const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/db/tavelo.db");
        const bool locked = box.endsWith(u"in use");
        if (!locked)
            writeUnreadableDatabase();
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        {
            QSqlDatabase holder
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            QSqlQuery lock(holder);
            if (locked) {
                holder.setDatabaseName(file);
                QVERIFY(holder.open());
                lock = QSqlQuery(holder);
                QVERIFY(lock.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x)")));
                QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            }
            Program program;
            start(program, {});
            QVERIFY(!shownWindow(program, box).isEmpty());
            QCOMPARE(::kill(pid_t(program.process.processId()), signalNumber), 0);
            QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 15000);
            QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process.exitCode(), 0);
            QVERIFY(visibleMainWindow().isEmpty());
            if (locked)
                QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            lock = QSqlQuery();
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QDir(QFileInfo(file).path()).removeRecursively();
    }

    // Garbage where the accounts were: the file is kept, the user is told
    // where, and the profiles on disk (the sign-ins) are accounts again.
    void anUnreadableDatabaseIsKeptAndItsAccountsComeBack()
    {
        setStored(QStringLiteral("website/open_page"), false);
        const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo");
        QDir(data).removeRecursively();
        QVERIFY(QDir().mkpath(data + QStringLiteral("/db")));
        for (const char *profile : {"storage-whats", "2"})
            QVERIFY(QDir().mkpath(data + QStringLiteral("/QtWebEngine/") + QLatin1String(profile)));
        QFile database(data + QStringLiteral("/db/tavelo.db"));
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.write(QByteArray(8192, '\x5a'));
        database.close();

        Program program;
        start(program, {});
        answerBox(program, QStringLiteral("Accounts database replaced"));
        const QString window = shownWindow(program);
        QVERIFY(!window.isEmpty());
        quitWithCtrlQ(program, window);

        const QStringList kept
            = QDir(data + QStringLiteral("/db")).entryList({QStringLiteral("tavelo.db.unreadable-*")});
        QCOMPARE(kept.size(), 1);
        QFile keptFile(data + QStringLiteral("/db/") + kept.first());
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), QByteArray(8192, '\x5a'));
        QVERIFY2(program.output.contains(kept.first().toUtf8()), program.output.constData());

        QList<qint64> rows;
        {
            QSqlDatabase reader
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
            reader.setDatabaseName(data + QStringLiteral("/db/tavelo.db"));
            QVERIFY(reader.open());
            QSqlQuery query(QStringLiteral("SELECT id FROM users ORDER BY id"), reader);
            while (query.next())
                rows << query.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        QCOMPARE(rows, QList<qint64>({1, 2}));
        QDir(data).removeRecursively();
    }

    // Another program holds the database: the user is told, and the program
    // ends instead of running with no accounts (or making a first one twice).
    void aLockedDatabaseEndsTheStartWithAMessage()
    {
        const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/db/tavelo.db");
        QByteArray database;
        QByteArray settings;
        QStringList entries;
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        {
            QSqlDatabase holder
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(file);
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            QVERIFY(lock.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x)")));
            // Read before the lock is taken: closing any descriptor of the
            // file drops every lock this process holds on it.
            database = TestSupport::fileContents(file);
            settings = TestSupport::fileContents(settingsFile());
            entries = QDir(QFileInfo(file).path()).entryList(QDir::Files);
            QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

            Program program;
            start(program, {});
            answerBox(program, QStringLiteral("Accounts database in use"));
            QTRY_VERIFY_WITH_TIMEOUT(program.process.state() == QProcess::NotRunning, 30000);
            QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.process.exitCode(), 1);
            QVERIFY2(
                program.output.contains(QByteArray("Accounts database locked: " + QFile::encodeName(file))),
                program.output.constData());
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // Nothing written: the database, its folder and the settings as they were.
        QCOMPARE(TestSupport::fileContents(file), database);
        QCOMPARE(TestSupport::fileContents(settingsFile()), settings);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files), entries);
        QVERIFY(QDir(QFileInfo(file).path()).entryList({QStringLiteral("*.unreadable-*")}).isEmpty());
        QDir(QFileInfo(file).path()).removeRecursively();
    }

    // A home that refuses writes (here read-only; a full disk takes the same
    // path): the user is told, the accounts still open, the quit ends
    // cleanly, and the files are exactly as they were.
    void aReadOnlyHomeIsToldAndLeftAsItWas()
    {
        SmallFileSystem config(QFileInfo(settingsFile()).path(), 256 * 1024);
        QVERIFY2(config.isMounted(), qPrintable(config.error()));
        SmallFileSystem data(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo"),
                             8 * 1024 * 1024);
        QVERIFY2(data.isMounted(), qPrintable(data.error()));
        TestSupport::completeOnboarding();
        setStored(QStringLiteral("website/open_page"), false);
        {
            Program first;
            start(first, {});
            const QString window = shownWindow(first);
            QVERIFY(!window.isEmpty());
            quitWithCtrlQ(first, window);
        }
        const QString database
            = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavelo/db/tavelo.db");
        const QByteArray settingsBefore = TestSupport::fileContents(settingsFile());
        const QByteArray databaseBefore = TestSupport::fileContents(database);
        QVERIFY(!databaseBefore.isEmpty());
        QVERIFY2(config.setReadOnly(true), qPrintable(config.error()));
        QVERIFY2(data.setReadOnly(true), qPrintable(data.error()));

        Program program;
        start(program, {});
        answerBox(program, QStringLiteral("Accounts database is read-only"));
        const QString window = shownWindow(program);
        QVERIFY(!window.isEmpty());
        quitWithCtrlQ(program, window);
        QVERIFY2(program.output.contains("Could not save the settings to"), program.output.constData());
        QCOMPARE(TestSupport::fileContents(settingsFile()), settingsBefore);
        QCOMPARE(TestSupport::fileContents(database), databaseBefore);
        QVERIFY(config.setReadOnly(false));
        QVERIFY(data.setReadOnly(false));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestStartup)
#include "TestStartup.moc"
