// A small program for the crash-report tests: it sets up the crash handler
// as start-up does, registers web profiles, then fails in the way its first
// argument names. What it saw of the crash dialog goes to standard output.

#include "MessageBoxAnswerer.h"

#include "app/SingleApplication.h"
#include "app/Startup.h"
#include "app/TerminationSignals.h"
#include "config/SettingsManager.h"
#include "debug/ZipLibrary.h"
#include "debug/engine/CrashDumpHandler.h"
#include "environment/SetupManager.h"
#include "proxy/ProxyRouter.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <cstdio>
#include <stdexcept>

// Named, exported and never inlined (GCC 14 would fold them into their
// callers) so that the reports can show them by name.
__attribute__((noinline)) void crashProbeThrow(const char *what)
{
    throw std::runtime_error(what);
}

// A real invalid write, which the undefined-behaviour checker of a sanitized
// build would otherwise stop before the signal the test is about.
__attribute__((noinline, no_sanitize("undefined"))) void crashProbeNullWrite()
{
    // Through a pointer the compiler cannot see is null: a write it knows to
    // be invalid, GCC 14 turns into a trap and drops the call altogether.
    volatile int *volatile target = nullptr;
    *target = 1;
}

// Never true; it keeps the compiler from seeing an endless recursion.
volatile bool crashProbeStop = false;

// Deep enough to run off the end of its thread's stack.
__attribute__((noinline, no_sanitize("undefined"))) int crashProbeRecurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (crashProbeStop)
        return frame[0];
    return crashProbeRecurse(depth + 1) + frame[0];
}

class OpenedFolders : public QObject
{
    Q_OBJECT

public slots:
    void open(const QUrl &url)
    {
        std::printf("OPENED %s\n", qPrintable(url.toString()));
        std::fflush(stdout);
    }
};

static void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Whether the ZIP library is in this process yet.
static bool zipMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libzip.so");
}

static std::shared_ptr<MessageBoxAnswerer::Answer> g_answer;

static void answerDialog(bool openFolder)
{
    g_answer = openFolder ? MessageBoxAnswerer::answerNextByText(QStringLiteral("Open folder"))
                          : MessageBoxAnswerer::answerNext(QMessageBox::Ok);
}

static void finish()
{
    // A failure's dialog runs a loop of its own, which also runs what was
    // queued after the failure: the probe ends only back in its own loop,
    // once the dialog is answered and what its answer does is done.
    if (QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(10, QCoreApplication::instance(), finish);
        return;
    }
    if (g_answer && g_answer->answered)
        say(QStringLiteral("DIALOG %1|%2|%3")
                .arg(g_answer->title, g_answer->text,
                     QString(g_answer->informativeText).replace(u'\n', u'~')));
    say(QStringLiteral("ZIP AFTER %1").arg(int(zipMapped())));
    say(QStringLiteral("LOOP GOES ON"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCoreApplication::exit(0);
}

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("secret")) {
        SettingsManager::set(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                             QStringLiteral("--proxy-server=http://u:secret@127.0.0.1:3128"));
        SetupManager::apply({QStringLiteral("probe")});
    }
    if (qEnvironmentVariableIsSet("TAVELO_PROBE_ZIP_LIBRARY"))
        ZipLibrary::set_file_name(qEnvironmentVariable("TAVELO_PROBE_ZIP_LIBRARY"));
    Startup::prepareCrashReports();
    TerminationSignals::install();
    CrashDumpHandler &handler = CrashDumpHandler::crash_handler();
    handler.install();
    if (mode == QLatin1String("terminate"))
        crashProbeThrow("failure before the event loop");

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SingleApplication app(QStringLiteral("tavelo-crash-probe-%1").arg(QCoreApplication::applicationPid()),
                          argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelo"));
    // As in the program: a closed dialog, the only window here, ends nothing.
    QApplication::setQuitOnLastWindowClosed(false);
    OpenedFolders folders;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "open");
    QObject::connect(TerminationSignals::instance(), &TerminationSignals::received, &app, [](int) {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCoreApplication::exit(0);
    });

    QList<QWebEngineProfile *> profiles;
    for (const char *name : {"probe-a", "probe-b", "probe-c"}) {
        auto *profile = new QWebEngineProfile(QString::fromLatin1(name), &app);
        profile->setSpellCheckLanguages({QStringLiteral("en_US")});
        handler.register_profile(profile);
        profiles << profile;
    }
    if (mode == QLatin1String("bad-profile"))
        delete profiles.takeAt(1);

    if (mode == QLatin1String("wait")) {
        QTimer::singleShot(0, &app, [] { say(QStringLiteral("READY")); });
    } else if (mode == QLatin1String("segv")) {
        QTimer::singleShot(0, &app, [] { crashProbeNullWrite(); });
    } else if (mode == QLatin1String("router-overflow")) {
        auto *router = new ProxyRouter(&app);
        router->start();
        auto *onRouterThread = new QObject;
        onRouterThread->moveToThread(router->worker_thread());
        QMetaObject::invokeMethod(onRouterThread, [] { crashProbeRecurse(0); });
    } else {
        const int failures = mode == QLatin1String("twice") ? 2 : 1;
        const bool openFolder = argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("open");
        const bool secret = mode == QLatin1String("secret");
        QTimer::singleShot(0, &app, [failures, openFolder, secret] {
            say(QStringLiteral("ZIP BEFORE %1").arg(int(zipMapped())));
            // Both failures of "twice" within one second of the clock.
            if (failures > 1)
                QThread::msleep(1000 - QDateTime::currentDateTimeUtc().time().msec() % 1000);
            // A dialog's loop would run the second failure inside the first
            // report: two in a row go without it.
            if (failures > 1)
                CrashDumpHandler::crash_handler().show_dialog = false;
            else
                answerDialog(openFolder);
            for (int i = 0; i < failures; ++i)
                QTimer::singleShot(0, QCoreApplication::instance(), [secret] {
                    crashProbeThrow(secret ? "probe failure through http://u:secret@127.0.0.1:3128"
                                           : "probe failure");
                });
            QTimer::singleShot(0, QCoreApplication::instance(),
                               [] { QTimer::singleShot(0, QCoreApplication::instance(), finish); });
        });
    }
    return QApplication::exec();
}

#include "CrashProbe.moc"
