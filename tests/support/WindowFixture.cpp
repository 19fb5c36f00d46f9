/*
 * Opens the main window in the order its options depend on and takes it down again; a failed wait
 * while opening ends in that same take-down and a null result.
 */
#include "WindowFixture.h"

#include "WebEngineTest.h"

#include "gui/accounts/Browser.h"
#include "gui/window/ApplicationStyle.h"
#include "webengine/WebView.h"

#include <QCoreApplication>
#include <QTest>

namespace WindowFixture {

std::unique_ptr<MainWindow> open(const Options &options)
{
    // The theme's style sheet on the widgets, as start-up has it: sizes and
    // places of what the tests click depend on it.
    ApplicationStyle::follow_theme();
    auto window = std::make_unique<MainWindow>();
    if (options.m_load_settings)
        window->load_settings();
    // Comes after the stored settings, so a size asked for wins over them; a QSize never set is
    // invalid and leaves the window's size alone.
    if (options.m_size.isValid())
        window->resize(options.m_size);
    window->show();
    if (options.m_exposed && !QTest::qWaitForWindowExposed(window.get())) {
        qWarning("the main window was never exposed");
        close(window);
        return nullptr;
    }
    if (options.m_wait_for_clients) {
        for (WebView *view : window->browser->web_views()) {
            if (view->user->enable() && !WebEngineTest::waitForClient(view->page())) {
                qWarning("account %s: the client did not load", qPrintable(view->user->id()));
                close(window);
                return nullptr;
            }
        }
    }
    return window;
}

void close(std::unique_ptr<MainWindow> &window)
{
    if (!window)
        return;
    if (window->app_settings)
        window->close_settings();
    window->browser->shutdown();
    window.reset();
    // What was handed to deleteLater would otherwise live until an event loop runs, and so reach
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace WindowFixture
