// GUI-thread time of one unread-count change: from the account page's title
// change to the redrawn tray icon (title digits, the account button's badge,
// the total, the tray picture, the launcher). Runs offscreen; the page itself is not loaded.
//
// Usage: tavelo_bench_unread [changes]   (default 2000)

#include "accounts/AccountStates.h"
#include "gui/accounts/Browser.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "webengine/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    QTemporaryDir root;
    qputenv("HOME", root.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("TAVELO_WEB_CLIENT_URL", "http://127.0.0.1:9/");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelo"));
    const int changes = argc > 1 ? qMax(10, atoi(argv[1])) : 2000;

    MainWindow window;
    window.load_settings();
    WebView *view = window.browser->web_views().first();

    QList<double> micros;
    micros.reserve(changes);
    QElapsedTimer clock;
    for (int i = 0; i < changes; ++i) {
        const QString title = QStringLiteral("(%1) WhatsApp").arg(i % 1200);
        clock.start();
        emit view->titleChanged(title);
        micros << clock.nsecsElapsed() / 1e3;
    }
    if (AccountStates::instance()->total() != (changes - 1) % 1200
        || SysTrayManager::instance()->shown_count() != (changes - 1) % 1200)
        return 1;
    std::sort(micros.begin(), micros.end());
    std::printf(
        "unread change, title to tray icon, %d changes: median %.0f us, p95 %.0f us (target 1000 us)\n",
        changes, micros.at(micros.size() / 2), micros.at(micros.size() * 95 / 100));
    window.browser->shutdown();
    return 0;
}
