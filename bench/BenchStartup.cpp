// Start-up time and memory of Tavelo against a bare Qt WebEngine program that
// loads the same page in as many persistent profiles.
//
// For N = 1 and 5 accounts, each program is started cold (empty profiles)
// and warm (profiles from the run before) a few times on the fake web client
// served from loopback. Reported: time from process start until every
// profile's client has loaded, and the proportional set size (PSS) of the
// whole process tree three seconds later. The figures are medians.
//
// Usage: tavelo_bench_startup [runs]   (runs per configuration, default 3)

#include "BenchSupport.h"
#include "LoopbackServer.h"

#include "accounts/ProcessMemory.h"
#include "config/SettingsManager.h"
#include "models/User.h"
#include "resources/UserIcon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

struct Sample
{
    double startMs = 0;
    double pssMiB = 0;
};

// The largest mappings of a process by PSS (anonymous memory as "[anon]"),
// to see where a difference between the programs lies.
void printLargestMappings(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    QHash<QByteArray, qint64> byName;
    QByteArray current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (!fields.isEmpty() && fields.first().contains('-') && !line.endsWith(':')) {
            current = fields.size() > 5 ? fields.at(5) : QByteArray("[anon]");
            current = current.mid(current.lastIndexOf('/') + 1);
        } else if (line.startsWith("Pss:")) {
            byName[current] += line.mid(4).trimmed().split(' ').first().toLongLong();
        }
    }
    QList<QPair<qint64, QByteArray>> sorted;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        sorted.append({it.value(), it.key()});
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (qsizetype i = 0; i < qMin<qsizetype>(12, sorted.size()); ++i)
        std::printf("        %-40s %8.1f MiB\n", sorted.at(i).second.constData(),
                    sorted.at(i).first / 1024.0);
}

// With TAVELO_BENCH_DETAIL set, each process of the tree is listed too, and
// the main process's largest mappings.
double pssMiB(qint64 root)
{
    const bool detail = qEnvironmentVariableIsSet("TAVELO_BENCH_DETAIL");
    qint64 kib = 0;
    for (const qint64 pid : ProcessMemory::tree(root)) {
        const qint64 own = ProcessMemory::pss_kib(pid);
        if (own < 0)
            continue;
        kib += own;
        if (detail) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            QByteArray type = "main";
            if (cmdline.open(QIODevice::ReadOnly)) {
                for (const QByteArray &argument : cmdline.readAll().split('\0')) {
                    if (argument.startsWith("--type="))
                        type = argument.mid(7);
                }
            }
            std::printf("    pid %lld %-12s %8.1f MiB\n", pid, type.constData(), own / 1024.0);
            if (type == "main")
                printLargestMappings(pid);
        }
    }
    return kib / 1024.0;
}

void stopTree(QProcess &process)
{
    const QList<qint64> tree = ProcessMemory::tree(process.processId());
    process.terminate();
    if (!process.waitForFinished(15000))
        process.kill();
    process.waitForFinished(5000);
    for (const qint64 pid : tree)
        ::kill(pid_t(pid), SIGKILL);
}

Sample measure(LoopbackServer &server, const QString &program, const QStringList &arguments, int accounts)
{
    QSet<QString> loaded;
    QElapsedTimer clock;
    double startMs = -1;
    const auto connection
        = QObject::connect(&server, &LoopbackServer::requestReceived, &server, [&](const QString &request) {
              if (!request.contains(QStringLiteral("/loaded?key=")))
                  return;
              loaded.insert(request.section(u'=', 1));
              if (loaded.size() == accounts && startMs < 0)
                  startMs = clock.nsecsElapsed() / 1e6;
          });

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    clock.start();
    process.start(program, arguments);
    while (startMs < 0 && clock.elapsed() < 90000)
        QTest::qWait(5);
    QTest::qWait(3000);
    const double pss = pssMiB(process.processId());
    stopTree(process);
    QObject::disconnect(connection);
    return {startMs, pss};
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    BenchSupport::useThrowAwayHome(root);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 3;
    LoopbackServer server(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"));
    if (!server.start())
        return 1;
    const QString url = server.url(QStringLiteral("/?bench")).toString();
    qputenv("TAVELO_WEB_CLIENT_URL", url.toUtf8());

    const QString tavelo = QStringLiteral(TAVELO_EXECUTABLE);
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/tavelo_bench_bare");
    std::printf("Tavelo against a bare Qt WebEngine program, %d runs each, medians\n", runs);
    std::printf("%-9s %-5s %12s %12s %7s %12s %12s %7s\n", "accounts", "start", "tavelo ms", "bare ms",
                "ratio", "tavelo MiB", "bare MiB", "ratio");

    for (const int accounts : {1, 5}) {
        // The accounts the program will load.
        QDir(root.path() + QStringLiteral("/data")).removeRecursively();
        QDir(root.path() + QStringLiteral("/config")).removeRecursively();
        SettingsManager::reset();
        SettingsManager::set(QStringLiteral("website/open_page"), false);
        // A returning user's start: the first-run wizard was answered before.
        SettingsManager::set(QStringLiteral("onboarding/completed"), true);
        SettingsManager::set(QStringLiteral("onboarding/version"), 2);
        SettingsManager::set(QStringLiteral("onboarding/last_environment"), QStringLiteral("local"));
        // Extra settings for experiments, "key=value;key=value".
        for (const QString &pair :
             qEnvironmentVariable("TAVELO_BENCH_SETTINGS").split(u';', Qt::SkipEmptyParts))
            SettingsManager::set(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        SettingsManager::flush();
        for (int i = 0; i < accounts; ++i)
            User::create_new_user(QString(), i == 0 ? UserIcon::ICON_DEFAULT : QString());

        for (const bool cold : {true, false}) {
            QList<double> startT, startB, pssT, pssB;
            for (int run = 0; run < runs; ++run) {
                if (cold) {
                    QDir(root.path() + QStringLiteral("/data/Tavelo/QtWebEngine")).removeRecursively();
                    QDir(root.path() + QStringLiteral("/data/TaveloBenchBare")).removeRecursively();
                    QDir(root.path() + QStringLiteral("/cache")).removeRecursively();
                }
                const Sample t = measure(server, tavelo, {}, accounts);
                const Sample b = measure(server, bare, {QString::number(accounts), url}, accounts);
                startT << t.startMs;
                startB << b.startMs;
                pssT << t.pssMiB;
                pssB << b.pssMiB;
            }
            const double st = BenchSupport::median(startT), sb = BenchSupport::median(startB),
                         mt = BenchSupport::median(pssT), mb = BenchSupport::median(pssB);
            std::printf("%-9d %-5s %12.0f %12.0f %7.2f %12.1f %12.1f %7.2f\n", accounts,
                        cold ? "cold" : "warm", st, sb, sb > 0 ? st / sb : 0, mt, mb, mb > 0 ? mt / mb : 0);
            std::fflush(stdout);
        }
    }
    return 0;
}
