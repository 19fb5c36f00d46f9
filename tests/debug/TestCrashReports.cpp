#include "TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/stat.h>
#include <zip.h>

using namespace Qt::StringLiterals;

// Crash reports from real failing processes: a small program that sets up
// the crash handler as start-up does and then fails as each case asks.
class TestCrashReports : public QObject
{
    Q_OBJECT

private:
    struct Run
    {
        QProcess::ExitStatus status = QProcess::NormalExit;
        int code = -1;
        QString output;
    };

    static QString dumpDir()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Tavelo/crash-dumps");
    }

    static Run probe(const QStringList &arguments, const QProcessEnvironment &environment = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment()
                                                            : environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(TAVELO_CRASH_PROBE), arguments);
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.status = process.exitStatus();
        run.code = process.exitCode();
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    static QStringList reports()
    {
        return QDir(dumpDir()).entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    }

    // Name -> content of every entry of the archive, nothing when an entry
    // cannot be read whole; deflate checked.
    static QMap<QString, QByteArray> entries(const QString &name, bool *allDeflated = nullptr)
    {
        QMap<QString, QByteArray> files;
        int error = 0;
        zip_t *archive
            = zip_open(QFile::encodeName(QDir(dumpDir()).filePath(name)).constData(), ZIP_RDONLY, &error);
        if (!archive)
            return files;
        if (allDeflated)
            *allDeflated = true;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) < 0) {
                zip_close(archive);
                return {};
            }
            QByteArray data(qsizetype(stat.size), '\0');
            zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            const zip_int64_t read = file ? zip_fread(file, data.data(), stat.size) : -1;
            if (file)
                zip_fclose(file);
            // An entry that does not decompress whole is no content to
            // judge: a check that a secret is absent would pass on zeros.
            if (read != zip_int64_t(stat.size)) {
                zip_close(archive);
                return {};
            }
            if (allDeflated && stat.size > 0 && stat.comp_method != ZIP_CM_DEFLATE)
                *allDeflated = false;
            files.insert(QString::fromUtf8(stat.name), data);
        }
        zip_close(archive);
        return files;
    }

    static bool noWorkingFolderLeft()
    {
        return QDir(dumpDir()).entryList({QStringLiteral("crash-*")}, QDir::Dirs).isEmpty()
            && QDir(dumpDir()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
    }

private slots:
    // The usual one, which leaves new files readable by everyone.
    void initTestCase() { ::umask(022); }

    void init() { QDir(dumpDir()).removeRecursively(); }

    // A failure in a slot: the report, the dialog, and the loop goes on.
    void aFailureInASlot()
    {
        const Run run = probe({QStringLiteral("throw"), QStringLiteral("open")});
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.output.contains(QStringLiteral("LOOP GOES ON")), qPrintable(run.output));
        // The ZIP library comes in with the first report, not at start.
        QVERIFY2(run.output.contains(QStringLiteral("ZIP BEFORE 0\n")), qPrintable(run.output));
        QVERIFY(run.output.contains(QStringLiteral("ZIP AFTER 1\n")));

        const QStringList made = reports();
        QCOMPARE(made.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^Tavelo-crash-\d{8}-\d{6}\.zip$)"))
                    .match(made.first())
                    .hasMatch());
        const QString path = QDir(dumpDir()).filePath(made.first());
        // Under the usual umask, for the user alone.
        QCOMPARE(QFileInfo(path).permissions() & 0x0077, QFile::Permissions());
        QCOMPARE(QFileInfo(dumpDir()).permissions() & 0x0077, QFile::Permissions());
        QVERIFY(run.output.contains(
            QStringLiteral("DIALOG Unexpected Error|The application encountered an unexpected "
                           "error.|A diagnostic report was generated automatically at:~~")
            + path + QStringLiteral("~~Please send this file")));
        QVERIFY(
            run.output.contains(QStringLiteral("Issue tracker: https://github.com/tavelo/tavelo/issues")));
        // "Open folder" opens the folder, not the archive.
        QVERIFY(run.output.contains(QStringLiteral("OPENED ") + QUrl::fromLocalFile(dumpDir()).toString()
                                    + u'\n'));

        bool deflated = false;
        const QMap<QString, QByteArray> files = entries(made.first(), &deflated);
        QCOMPARE(files.keys(),
                 (QStringList {QStringLiteral("fatal-signals.log"), QStringLiteral("runtime-debug.json"),
                               QStringLiteral("traceback.log"), QStringLiteral("webengine-profile-0.json"),
                               QStringLiteral("webengine-profile-1.json"),
                               QStringLiteral("webengine-profile-2.json")}));
        QVERIFY(deflated);

        const QJsonObject runtime
            = QJsonDocument::fromJson(files.value(QStringLiteral("runtime-debug.json"))).object();
        for (const char *section :
             {"meta", "app", "sandbox", "distro", "runtime", "qt", "app_config", "audio", "locale"})
            QVERIFY2(runtime.contains(QLatin1String(section)), section);

        const QString traceback = QString::fromUtf8(files.value(QStringLiteral("traceback.log")));
        QVERIFY2(traceback.contains(QStringLiteral("crashProbeThrow(char const*)")), qPrintable(traceback));
        QVERIFY(traceback.trimmed().endsWith(QStringLiteral("std::runtime_error: probe failure")));

        const QByteArray profile = files.value(QStringLiteral("webengine-profile-1.json"));
        const QJsonObject fields = QJsonDocument::fromJson(profile).object();
        QStringList order;
        for (const QString &line : QString::fromUtf8(profile).split(u'\n')) {
            if (line.startsWith(QStringLiteral("  \"")))
                order << line.section(u'"', 1, 1);
        }
        QCOMPARE(
            order,
            (QStringList {u"storage_name"_s, u"cache_path"_s, u"http_cache_type"_s, u"http_cache_max_size"_s,
                          u"persistent_cookies_policy"_s, u"persistent_storage_path"_s, u"download_path"_s,
                          u"user_agent"_s, u"spellcheck_enabled"_s, u"spellcheck_languages"_s}));
        QCOMPARE(fields.value(QStringLiteral("storage_name")).toString(), QStringLiteral("probe-b"));
        QCOMPARE(fields.value(QStringLiteral("http_cache_type")).toString(), QStringLiteral("DiskHttpCache"));
        QCOMPARE(fields.value(QStringLiteral("persistent_cookies_policy")).toString(),
                 QStringLiteral("AllowPersistentCookies"));
        QCOMPARE(fields.value(QStringLiteral("spellcheck_languages")).toArray(),
                 QJsonArray {QStringLiteral("en_US")});
        QVERIFY(noWorkingFolderLeft());
    }

    // The fatal-signal log gets the stack, the process dies by the signal,
    // and the next report carries the log.
    void aFatalSignal()
    {
        const Run crashed = probe({QStringLiteral("segv")});
        QCOMPARE(crashed.status, QProcess::CrashExit);
        QCOMPARE(crashed.code, SIGSEGV);
        QVERIFY(reports().isEmpty());
        QFile log(dumpDir() + QStringLiteral("/fatal-signals.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Under the usual umask, for the user alone.
        QCOMPARE(log.permissions() & 0x0077, QFile::Permissions());
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("Fatal signal 11 (SIGSEGV)"));
        QVERIFY(text.contains("Crashing thread"));
        QVERIFY(text.contains("crashProbeNullWrite"));

        QCOMPARE(probe({QStringLiteral("throw")}).code, 0);
        QCOMPARE(reports().size(), 1);
        QCOMPARE(entries(reports().first()).value(QStringLiteral("fatal-signals.log")), text);
    }

    // A thread of the program's own that runs out of stack: its handler
    // has a stack of its own, and the log gets the crashing thread's frames.
    void aStackOverflowOnTheRoutersThread()
    {
        const Run crashed = probe({QStringLiteral("router-overflow")});
        QCOMPARE(crashed.status, QProcess::CrashExit);
        QCOMPARE(crashed.code, SIGSEGV);
        QFile log(dumpDir() + QStringLiteral("/fatal-signals.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("Fatal signal 11 (SIGSEGV)"), text.constData());
        const QByteArray crashing = text.mid(text.indexOf("Crashing thread"));
        QVERIFY2(crashing.left(crashing.indexOf("Thread ", 1)).contains("crashProbeRecurse"),
                 text.constData());
        QVERIFY(text.contains("=== end ==="));
    }

    // Without the ZIP library the archive step fails: no report, no dialog,
    // nothing left behind, the reason printed, and the program goes on.
    void noZipLibraryNoReport()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVELO_PROBE_ZIP_LIBRARY"), QStringLiteral("tavelo-no-such-zip"));
        const Run run = probe({QStringLiteral("throw")}, environment);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.output.contains(QStringLiteral("LOOP GOES ON")), qPrintable(run.output));
        QVERIFY(run.output.contains(
            QStringLiteral("Erro ao gerar crash dump: the ZIP library could not be loaded (")));
        QVERIFY(run.output.contains(QStringLiteral("tavelo-no-such-zip")));
        QVERIFY(!run.output.contains(QStringLiteral("DIALOG ")));
        QVERIFY(reports().isEmpty());
        QVERIFY(QDir(dumpDir()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
        QVERIFY(noWorkingFolderLeft());
    }

    // An interrupt from the terminal quits; it is no error to report.
    void anInterruptMakesNoReport()
    {
        QProcess process;
        process.start(QStringLiteral(TAVELO_CRASH_PROBE), {QStringLiteral("wait")});
        QVERIFY(process.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += process.readAllStandardOutput()).contains("READY"), 30000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(reports().isEmpty());
        QVERIFY(noWorkingFolderLeft());
    }

    // The first of two failures is usually the cause of the second: both
    // reports stay, the second under the same second's name with "-2".
    void twoFailuresInOneSecondKeepBothReports()
    {
        const Run run = probe({QStringLiteral("twice")});
        QCOMPARE(run.code, 0);
        const QStringList made = reports();
        QCOMPARE(made.size(), 2);
        const QStringList first
            = made.filter(QRegularExpression(QStringLiteral(R"(^Tavelo-crash-\d{8}-\d{6}\.zip$)")));
        QCOMPARE(first.size(), 1);
        QVERIFY2(made.contains(first[0].chopped(4) + QStringLiteral("-2.zip")), qPrintable(made.join(u' ')));
        for (const QString &report : made)
            QVERIFY(entries(report).contains(QStringLiteral("traceback.log")));
        QVERIFY(noWorkingFolderLeft());
    }

    void aProfileThatFailsIsLeftOut()
    {
        const Run run = probe({QStringLiteral("bad-profile")});
        QCOMPARE(run.code, 0);
        QVERIFY(run.output.contains(QStringLiteral("Falha ao gerar dump do profile 1:")));
        const QStringList names = entries(reports().first()).keys();
        QVERIFY(names.contains(QStringLiteral("webengine-profile-0.json")));
        QVERIFY(!names.contains(QStringLiteral("webengine-profile-1.json")));
        QVERIFY(names.contains(QStringLiteral("webengine-profile-2.json")));
        QVERIFY(names.contains(QStringLiteral("traceback.log")));
    }

    void credentialsStayOutOfTheReport()
    {
        // The secret reaches the engine's flags (from the settings) and the
        // failure's own message, both of which the report carries.
        const Run run = probe({QStringLiteral("secret")});
        QCOMPARE(run.code, 0);
        const QMap<QString, QByteArray> files = entries(reports().first());
        QVERIFY(!files.isEmpty());
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(!it.value().contains("secret"), qPrintable(it.key()));
        QVERIFY(files.value(QStringLiteral("runtime-debug.json"))
                    .contains("--proxy-server=http://u:***@127.0.0.1:3128"));
        QVERIFY(files.value(QStringLiteral("traceback.log")).contains("through http://u:***@127.0.0.1:3128"));
    }

    // Before the event loop an error ends the program, after the report.
    void aFailureBeforeTheLoop()
    {
        const Run run = probe({QStringLiteral("terminate")});
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGABRT);
        QCOMPARE(reports().size(), 1);
        const QString traceback
            = QString::fromUtf8(entries(reports().first()).value(QStringLiteral("traceback.log")));
        QVERIFY(traceback.contains(QStringLiteral("failure before the event loop")));
        QVERIFY(traceback.contains(QStringLiteral("crashProbeThrow")));
        QVERIFY(noWorkingFolderLeft());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestCrashReports)
#include "TestCrashReports.moc"
