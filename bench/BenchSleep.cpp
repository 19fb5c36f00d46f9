// Idle accounts asleep against awake: five accounts in the real window, each
// on the fake client holding about 100 MB of script data ("?heavy=100"). It
// reports the PSS of the whole process tree with all five awake and with four
// asleep, and the time from clicking a sleeping account's button until its
// client has loaded again.
//
// Usage: QTWEBENGINE_DISABLE_SANDBOX=1 tavelo_bench_sleep [rounds] [MB]
//   rounds: default 5 (medians); MB: script data per account, default 100.

#include "BenchSupport.h"
#include "LoopbackServer.h"

#include "accounts/IdleSuspension.h"
#include "accounts/ProcessMemory.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "webengine/WebView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int ACCOUNTS = 5;

double treeMiB()
{
    // The engine frees a discarded page's memory a moment later.
    QTest::qWait(3000);
    return double(ProcessMemory::tree_pss_kib()) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir root;
    BenchSupport::useThrowAwayHome(root);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelo"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int megabytes = argc > 2 ? std::max(1, atoi(argv[2])) : 100;

    LoopbackServer server(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"));
    if (!server.start())
        return 1;
    qputenv("TAVELO_WEB_CLIENT_URL",
            server.url(QStringLiteral("/?heavy=%1").arg(megabytes)).toString().toUtf8());
    SettingsManager::set(QStringLiteral("performance/suspend_after"), 15);
    // No background checks while the rounds move the clock on.
    SettingsManager::set(QStringLiteral("performance/suspend_check"), 24 * 60);
    for (int i = 0; i < ACCOUNTS; ++i)
        User::create_new_user();

    MainWindow window;
    window.resize(1000, 700);
    window.show();
    Browser *browser = window.browser;
    QDateTime now = QDateTime::currentDateTime();
    browser->suspension->set_clock([&now] { return now; });
    const QList<WebView *> views = browser->web_views();
    // At start every account loads once; wait until all have.
    QElapsedTimer clock;
    clock.start();
    for (WebView *view : views) {
        while (view->page()->title().isEmpty() || view->page()->isLoading()) {
            if (clock.elapsed() > 180000) {
                std::fprintf(stderr, "the accounts did not load\n");
                return 1;
            }
            QTest::qWait(100);
        }
    }
    const auto sleepAllButFirst = [&] {
        now = now.addSecs(16 * 60);
        browser->suspension->check();
        for (int i = 1; i < ACCOUNTS; ++i) {
            if (!views.at(i)->is_suspended())
                return false;
        }
        return true;
    };

    const double awake = treeMiB();
    if (!sleepAllButFirst()) {
        std::fprintf(stderr, "the idle accounts did not go to sleep\n");
        return 1;
    }
    const double asleep = treeMiB();

    QList<double> wakes;
    for (int round = 0; round < rounds; ++round) {
        WebView *view = views.at(1 + round % (ACCOUNTS - 1));
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        clock.start();
        browser->page_buttons.value(view->page_index)->click();
        if (!finished.wait(120000)) {
            std::fprintf(stderr, "a woken account did not load\n");
            return 1;
        }
        wakes << double(clock.nsecsElapsed()) / 1e6;
        browser->page_buttons.value(views.first()->page_index)->click();
        QTest::qWait(500);
        if (!sleepAllButFirst()) {
            std::fprintf(stderr, "the idle accounts did not go to sleep again\n");
            return 1;
        }
    }

    std::printf("%d accounts, %d MB of script data each: tree PSS all awake %.0f MiB, four asleep %.0f MiB "
                "(%.0f MiB less, %.0f per account)\n",
                ACCOUNTS, megabytes, awake, asleep, awake - asleep, (awake - asleep) / (ACCOUNTS - 1));
    std::printf(
        "click on a sleeping account to its client loaded, median of %d: %.0f ms (min %.0f, max %.0f)\n",
        rounds, BenchSupport::median(wakes), *std::min_element(wakes.begin(), wakes.end()),
        *std::max_element(wakes.begin(), wakes.end()));
    browser->shutdown();
    return 0;
}
