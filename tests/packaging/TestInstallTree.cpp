/*
 * Installs the build once into a temporary folder and lets each test examine, render or run what
 * landed there. A loopback server stands in for the web client: the program is started with that
 * server's address, and the report requests that come back are collected in m_reports, where
 * reported() looks for the expected one. The stage and the server are shared by all tests, while
 * the reports are emptied before each. The two tests that start the binary need no instance of it
 * running beforehand, so each ends its own with SIGTERM, and cleanupTestCase kills whatever a
 * failed test left behind.
 */
#include "LoopbackServer.h"
#include "TestMain.h"

#include "app/CommandLine.h"
#include "core/Constants.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <algorithm>
#include <csignal>

// Installs the program as a package would (cmake --install into a staging
// folder) and uses the installed files the way the desktop does: validators
// on the desktop entry and metainfo, the icon theme's sizes, the manual page,
// the installed binary on the fake client, and chat links through xdg-open.
class TestInstallTree : public QObject
{
    Q_OBJECT

private:
    // Deletes the staged tree when the test object is destroyed, so the installed files last as
    // long as the tests that use them.
    QTemporaryDir m_stage;
    // Null until initTestCase creates it. programEnvironment() dereferences it, so it can be
    // called only after that.
    LoopbackServer *m_server = nullptr;
    // The queries of the fake client's reports, as they arrive.
    QStringList m_reports;

    // The value given to the install as DESTDIR. The tree below it mirrors a real system's root.
    QString root() const { return m_stage.filePath(QStringLiteral("root")); }
    // The prefix /usr is placed below DESTDIR, so "bin/tavelo" becomes root/usr/bin/tavelo. Pass
    // paths without a leading slash.
    QString installed(const QString &path) const { return root() + QStringLiteral("/usr/") + path; }
    QString binary() const { return installed(QStringLiteral("bin/tavelo")); }

    // The outcome of a finished command. A status of -1 covers a program that did not start, ran
    // out of time or crashed, so a check for 0 rejects all of these.
    struct Run
    {
        int status = -1;
        QString output;
    };

    // Runs a command and blocks until it ends, so it suits only programs that end by themselves.
    // Tavelo's own long-lived starts use a QProcess directly.
    static Run run(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        // Tools may write their findings to either stream. Merged, they all reach the output that
        // the checks read and the failure messages print.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // 120000 ms is two minutes. On the early return the QProcess destructor kills a program
        // that is still running, so a hanging tool does not outlive the call.
        if (!process.waitForStarted() || !process.waitForFinished(120000))
            return {-1, QStringLiteral("%1 did not run to its end").arg(program)};
        // An exit code means something only after a normal exit, so a crash is turned into -1.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAll())};
    }

    // Processes running the installed binary (the program, not xdg-open's shell).
    QList<qint64> installedProcesses() const
    {
        QList<qint64> pids;
        // The kernel reports /proc/PID/exe with symbolic links resolved, so the target is resolved
        // too, or a temporary folder reached through a link would never match. An absent file
        // resolves to an empty string, so the binary must be installed first.
        const QString target = QFileInfo(binary()).canonicalFilePath();
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            // /proc also holds entries that are not processes, such as "sys", and number is false
            // for those. Processes are matched by their executable, not by name, so another Tavelo
            // installed on the machine is not counted.
            if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == target)
                pids << pid;
        }
        return pids;
    }

    static QStringList openFiles(qint64 pid)
    {
        QStringList files;
        // Each entry in fd is a link to what the descriptor refers to. QDir::System also lists
        // links that lead to no ordinary file, such as those of pipes and sockets.
        QDirIterator descriptors(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files);
        while (descriptors.hasNext())
            files << QFileInfo(descriptors.next()).symLinkTarget();
        return files;
    }

    // Everything a process has open or mapped, and its working folder.
    static QStringList filesInUse(qint64 pid)
    {
        QStringList files;
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        if (maps.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(maps.readAll()).split(u'\n');
            for (const QString &line : lines) {
                // The path is the last column of a maps line and the first to hold a slash: "...
                // r-xp 00000000 08:01 123 /usr/lib/libc.so.6" gives "/usr/lib/libc.so.6".
                // Anonymous memory and entries such as [heap] have no slash and are skipped. A
                // file mapped in several segments appears several times.
                const qsizetype slash = line.indexOf(u'/');
                if (slash >= 0)
                    files << line.mid(slash);
            }
        }
        files << openFiles(pid);
        files << QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
        return files;
    }

    // Both conditions must hold within one and the same query: "type=theme&theme=dark" satisfies
    // reported("theme", "theme", "dark"). The value is compared after percent-decoding, so pass it
    // in plain form.
    bool reported(const QString &type, const QString &key, const QString &value) const
    {
        return std::any_of(m_reports.begin(), m_reports.end(), [&](const QString &query) {
            const QUrlQuery fields(query);
            return fields.queryItemValue(QStringLiteral("type")) == type
                && fields.queryItemValue(key, QUrl::FullyDecoded) == value;
        });
    }

    // Returns a copy of the test's own environment in which TAVELO_WEB_CLIENT_URL holds the
    // server's address with the query "report". Callers add or remove their own variables on that
    // copy.
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QUrl client = m_server->url();
        client.setQuery(QStringLiteral("report"));
        environment.insert(QStringLiteral("TAVELO_WEB_CLIENT_URL"), client.toString());
        return environment;
    }

    // Returns the ids of the visible windows whose title matches the regular expression, or an
    // empty string. The exit status is ignored because the caller polls, and no match just means
    // that the window is not there yet.
    static QString xdotoolSearch(const QString &name)
    {
        return run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    name})
            .output.trimmed();
    }

    // SIGTERM lets the program shut down by itself, and the checks demand that it does so within
    // 30 seconds and with code 0. A failed check returns from this helper only, not from the
    // calling test, so call it as the last step.
    static void terminate(QProcess &process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        // Checked before anything is installed, so that a missing tool is reported by name and not
        // as an obscure failure in a later test. A failure in initTestCase keeps Qt Test from
        // running the tests.
        for (const char *tool : {"desktop-file-validate", "appstreamcli", "man", "xdg-open", "xdg-mime",
                                 "update-desktop-database", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QFAIL(qPrintable(
                    QStringLiteral("%1 is missing: run scripts/bootstrap").arg(QLatin1String(tool))));
        }
        QVERIFY(m_stage.isValid());
        // theInstalledProgramRunsOnItsOwnFiles rejects every file below the build folder, so a
        // stage inside it would make the installed files themselves count as strays.
        QVERIFY2(!m_stage.path().startsWith(QStringLiteral(TAVELO_BUILD_DIR)), "the stage lies in the build");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // CMake puts DESTDIR in front of each absolute install path, so the prefix can be the real
        // /usr while the system's own /usr stays untouched.
        environment.insert(QStringLiteral("DESTDIR"), root());
        const Run install = run(QStringLiteral(CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(TAVELO_BUILD_DIR),
                                 QStringLiteral("--prefix"), QStringLiteral("/usr")},
                                environment);
        QVERIFY2(install.status == 0, qPrintable(install.output));

        m_server = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"), this);
        QVERIFY(m_server->start());
        connect(m_server, &LoopbackServer::requestReceived, this, [this](const QString &request) {
            // Requests for the client's pages pass through here too, and only those with
            // "/report?" are kept. That text is 8 characters long, so
            // "/report?type=theme&theme=dark" is stored as "type=theme&theme=dark", ready for
            // QUrlQuery.
            const qsizetype start = request.indexOf(QStringLiteral("/report?"));
            if (start >= 0)
                m_reports << request.mid(start + 8);
        });
    }

    // Without this, a report from an earlier test could satisfy a later one at once.
    void init() { m_reports.clear(); }

    void theDesktopEntryAndMetainfoValidate()
    {
        const Run entry
            = run(QStringLiteral("desktop-file-validate"),
                  {installed(QStringLiteral("share/applications/io.github.tavelo.tavelo.desktop"))});
        // The validator can print warnings and hints and still exit with 0, so the output has to
        // be empty as well.
        QVERIFY2(entry.status == 0 && entry.output.trimmed().isEmpty(), qPrintable(entry.output));
        const QString metainfo
            = installed(QStringLiteral("share/metainfo/io.github.tavelo.tavelo.metainfo.xml"));
        // --pedantic adds the least severe findings, and --no-net keeps the result independent of
        // a connection.
        const Run appstream = run(
            QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--pedantic"), QStringLiteral("--no-net"), metainfo});
        QVERIFY2(appstream.status == 0, qPrintable(appstream.output));
        QString findings = appstream.output;
        // The developer tag came with AppStream 1.0 (Debian 13), which calls
        // the older developer_name deprecated; Debian 12's 0.16 does not know
        // it yet, and says only that.
        const Run version = run(QStringLiteral("appstreamcli"), {QStringLiteral("--version")});
        // Only this one finding is dropped, and only for 0.x versions. From 1.0 on the same line
        // would stay and fail the test. The failure message prints the unfiltered output.
        if (version.output.contains(QRegularExpression(QStringLiteral("version: 0\\."))))
            findings.remove(QRegularExpression(QStringLiteral("^I: [^:]+:\\d+: unknown-tag developer\n"),
                                               QRegularExpression::MultilineOption));
        // Each finding starts its line with a severity letter: error, warning, info or pedantic.
        // The multiline option lets ^ match at every line, so even an info fails, although the
        // tool exits with 0 for it.
        QVERIFY2(!findings.contains(
                     QRegularExpression(QStringLiteral("^[EWIP]:"), QRegularExpression::MultilineOption)),
                 qPrintable(appstream.output));
    }

    // What the metainfo promises must match what is shipped.
    void theMetainfoDescribesThisRelease()
    {
        QFile file(installed(QStringLiteral("share/metainfo/io.github.tavelo.tavelo.metainfo.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument document;
        QVERIFY(document.setContent(&file));
        const QDomElement release
            = document.documentElement().firstChildElement(QStringLiteral("releases")).firstChildElement();
        // Only the first entry below releases is read, so the release being built must be listed
        // on top.
        QCOMPARE(release.attribute(QStringLiteral("version")), APP_VERSION);

        const QDomNodeList images = document.elementsByTagName(QStringLiteral("image"));
        // Without an image the loop below would check nothing and pass.
        QVERIFY(images.size() > 0);
        for (int i = 0; i < images.size(); ++i) {
            // Only the last part of the image's address counts: one that ends in /main.png
            // requires docs/main.png in the source tree. Trimming allows for line breaks around
            // the address in the XML.
            const QString name = QUrl(images.at(i).toElement().text().trimmed()).fileName();
            QVERIFY2(QFileInfo::exists(QStringLiteral(TAVELO_SOURCE_DIR "/docs/") + name), qPrintable(name));
        }

        QStringList provided;
        const QDomElement provides = document.documentElement().firstChildElement(QStringLiteral("provides"));
        for (QDomElement item = provides.firstChildElement(); !item.isNull();
             item = item.nextSiblingElement())
            provided << item.tagName() + u'=' + item.text();
        QVERIFY(provided.contains(QStringLiteral("binary=tavelo")));
        QVERIFY(provided.contains(QStringLiteral("mediatype=x-scheme-handler/whatsapp")));
    }

    void everyIconSizeIsAPngOfThatSize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
            QTest::addRow("%d", size) << size;
    }

    void everyIconSizeIsAPngOfThatSize()
    {
        QFETCH(int, size);
        // arg() replaces both occurrences of %1, so 16 gives the folder 16x16.
        QImageReader reader(installed(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/io.github.tavelo.tavelo.png").arg(size)));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
        // The size above can come from the PNG header alone. Only decoding the whole picture
        // reveals damaged pixel data.
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // The drawing, not a blank square: its middle is opaque.
        QCOMPARE(image.pixelColor(size / 2, size / 2).alpha(), 255);
    }

    void theManualPageRendersAndNamesEveryOption()
    {
        const QString page = installed(QStringLiteral("share/man/man1/tavelo.1"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed width keeps the line breaks independent of the terminal in which the test runs.
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
        const Run man = run(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page},
                            environment);
        QVERIFY2(man.status == 0, qPrintable(man.output));
        // groff's warnings come first, on lines of their own.
        QVERIFY2(!man.output.contains(QStringLiteral("warning")), qPrintable(man.output));
        for (const QString &heading :
             {QStringLiteral("SYNOPSIS"), QStringLiteral("OPTIONS"), QStringLiteral("FILES"),
              QStringLiteral("ENVIRONMENT"), QStringLiteral("EXIT STATUS")})
            QVERIFY2(man.output.contains(heading), qPrintable(heading));
        // Every option the program's own help names.
        const QString help = CommandLine::helpText(QStringLiteral("tavelo"));
        // The names come from the help text itself, so an option added there but not to the manual
        // page fails here without a change to this test.
        const QRegularExpression option(QStringLiteral("--[A-Za-z]+"));
        for (auto match = option.globalMatch(help); match.hasNext();) {
            const QString name = match.next().captured();
            QVERIFY2(man.output.contains(name), qPrintable(name));
        }
        // The loop above also passes if the help yields no match at all, whereas this option has
        // to be present in any case.
        QVERIFY(man.output.contains(QStringLiteral("--hideStart")));
    }

    // The installed program alone: its catalogue (the first-run guide in
    // Portuguese), its page scripts (the theme reaches the client) and no
    // file of the build tree in use.
    void theInstalledProgramRunsOnItsOwnFiles()
    {
        // A start beside a running instance would hand over to it and end, and the checks below
        // would then look at the wrong process.
        QVERIFY(installedProcesses().isEmpty());
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("pt_BR"));
        QProcess program;
        program.setProcessEnvironment(environment);
        // The child would otherwise inherit the test's working folder, which filesInUse() reports
        // too and which may lie in the build tree.
        program.setWorkingDirectory(root());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(
            binary(),
            {QStringLiteral("--setSettings"), QStringLiteral("system/theme"), QStringLiteral("dark")});
        QVERIFY(program.waitForStarted());

        // The anchors demand the whole translated title, so an untranslated guide does not match.
        // Between attempts the macro runs the event loop, which also lets the reports come in.
        QTRY_VERIFY_WITH_TIMEOUT(!xdotoolSearch(QStringLiteral("^Bem-vindo ao Tavelo$")).isEmpty(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            reported(QStringLiteral("theme"), QStringLiteral("theme"), QStringLiteral("dark")),
            qPrintable(m_reports.join(u' ')), 60000);

        // Taken only after the guide and the theme report have appeared, when the catalogue and
        // the page scripts have demonstrably been used.
        const QStringList files = filesInUse(program.processId());
        // Shows that the list could really be read. With an empty one the loop below would pass
        // without checking anything.
        QVERIFY(files.contains(QFileInfo(binary()).canonicalFilePath()));
        // What the test runner left open for this test passes on to the
        // program without being its own (ctest's log, for one).
        const QStringList inherited = openFiles(QCoreApplication::applicationPid());
        for (const QString &file : files) {
            if (inherited.contains(file))
                continue;
            // The slash at the end keeps a neighbouring folder whose name merely starts the same,
            // such as build-old beside build, from matching.
            QVERIFY2(!file.startsWith(QStringLiteral(TAVELO_BUILD_DIR "/")), qPrintable(file));
            QVERIFY2(!file.startsWith(QStringLiteral(TAVELO_SOURCE_DIR "/")), qPrintable(file));
        }
        // The dynamic section holds the library search path. A source folder left there could make
        // the program load libraries from it on another run.
        const Run dynamic = run(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), binary()});
        QVERIFY2(!dynamic.output.contains(QStringLiteral(TAVELO_SOURCE_DIR)), qPrintable(dynamic.output));

        terminate(program);
    }

    // A link clicked in a browser or mail program: the desktop finds Tavelo's
    // entry for the scheme and xdg-open starts it, or hands the link to the
    // running instance through a second start.
    void chatLinksFromTheDesktopReachTheClient()
    {
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QVERIFY(QDir().mkpath(applications));
        // QFile::copy() does not overwrite, so this fails if the data folder already has the
        // entry.
        QVERIFY(QFile::copy(installed(QStringLiteral("share/applications/io.github.tavelo.tavelo.desktop")),
                            applications + QStringLiteral("/io.github.tavelo.tavelo.desktop")));
        // Writes the cache that maps schemes to desktop entries, so it has to run after the copy
        // and before the query and xdg-open.
        const Run database = run(QStringLiteral("update-desktop-database"), {applications});
        QVERIFY2(database.status == 0, qPrintable(database.output));
        TestSupport::completeOnboarding();

        // A desktop xdg-utils knows nothing special about: the generic,
        // standards-only path.
        QProcessEnvironment environment = programEnvironment();
        environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        environment.remove(QStringLiteral("DESKTOP_SESSION"));
        // The stage's bin folder goes first, so the bare command name tavelo resolves to the
        // staged binary even where another is installed.
        environment.insert(QStringLiteral("PATH"),
                           installed(QStringLiteral("bin:")) + environment.value(QStringLiteral("PATH")));

        // Checks the association separately, so that a wrong lookup is not mistaken for a failed
        // start.
        const Run handler = run(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/whatsapp")},
            environment);
        QCOMPARE(handler.output.trimmed(), QStringLiteral("io.github.tavelo.tavelo.desktop"));

        // Nothing runs: xdg-open starts Tavelo with the link, and stays with it.
        QVERIFY(installedProcesses().isEmpty());
        // run() would block here until its timeout, since xdg-open lasts as long as the Tavelo it
        // starts.
        QProcess first;
        first.setProcessEnvironment(environment);
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral("xdg-open"), {QStringLiteral("whatsapp://send?phone=5511999999999")});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            reported(QStringLiteral("chat-opened"), QStringLiteral("phone"), QStringLiteral("5511999999999")),
            60000);
        // Kept for comparison: after the second link the list must be the same, with the same
        // process id and no additional process.
        const QList<qint64> running = installedProcesses();
        QCOMPARE(running.size(), 1);

        // Tavelo runs: the second start hands the link over and ends.
        const Run second = run(QStringLiteral("xdg-open"),
                               {QStringLiteral("whatsapp://send?phone=5511888888888")}, environment);
        QVERIFY2(second.status == 0, qPrintable(second.output));
        // The test's event loop stands still while run() blocks, so this report may arrive only
        // during the polling.
        QTRY_VERIFY_WITH_TIMEOUT(
            reported(QStringLiteral("chat-opened"), QStringLiteral("phone"), QStringLiteral("5511888888888")),
            30000);
        QCOMPARE(installedProcesses(), running);

        ::kill(pid_t(running.first()), SIGTERM);
        // The signal went to Tavelo itself, and xdg-open ends after it.
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
    }

    // Runs after failed tests too. A failed check leaves its test before the step that stops the
    // program, hence SIGKILL here.
    void cleanupTestCase()
    {
        // Nothing of the installed program outlives the test.
        for (qint64 pid : installedProcesses())
            ::kill(pid_t(pid), SIGKILL);
    }
};

TAVELO_TEST_GUILESS_MAIN(TestInstallTree)
#include "TestInstallTree.moc"
