#include "gui/application/ApplicationWindow.h"

#include "gui/tray/SysTrayManager.h"
#include "notifications/NotificationClicks.h"
#include "notifications/WindowsNotificationBackend.h"

#include <QPointer>

namespace {

ApplicationWindow *s_window = nullptr;

// The tray and the notifications ask for the window; the one registered when
// they ask answers: the frame may be made after the tray icon, and a window
// that went away is not called. The tray's balloons are the notifications
// of Windows.
void answer_requests()
{
    static QPointer<SysTrayManager> connected_tray;
    static QPointer<NotificationClicks> connected_clicks;
    const auto with_window = [](void (ApplicationWindow::*operation)()) {
        return [operation] {
            if (s_window)
                (s_window->*operation)();
        };
    };
    if (SysTrayManager *tray = SysTrayManager::instance(); tray != connected_tray) {
        connected_tray = tray;
        QObject::connect(tray, &SysTrayManager::show_requested, tray,
                         with_window(&ApplicationWindow::show_window));
        QObject::connect(tray, &SysTrayManager::settings_requested, tray,
                         with_window(&ApplicationWindow::show_settings));
        QObject::connect(tray, &SysTrayManager::quit_requested, tray, with_window(&ApplicationWindow::quit));
        WindowsNotificationBackend::set_tray_icon(&tray->tray_icon());
    }
    if (NotificationClicks *clicks = NotificationClicks::instance(); clicks != connected_clicks) {
        connected_clicks = clicks;
        QObject::connect(clicks, &NotificationClicks::account_clicked, clicks, [](int page_index) {
            if (s_window)
                s_window->focus_account(page_index);
        });
    }
}

} // namespace

ApplicationWindow::~ApplicationWindow()
{
    release(this);
}

ApplicationWindow *ApplicationWindow::get()
{
    return s_window;
}

void ApplicationWindow::set(ApplicationWindow *window)
{
    s_window = window;
    answer_requests();
}

void ApplicationWindow::release(ApplicationWindow *window)
{
    if (s_window == window)
        s_window = nullptr;
}
