#include "notifications/WindowsNotificationBackend.h"

#include "notifications/NotificationService.h"
#include "services/SysTrayManager.h"
#include "webengine/WebView.h"

#include <QPointer>
#include <QWebEngineNotification>

void WindowsNotificationBackend::notify(WebView *page, std::shared_ptr<QWebEngineNotification> notification,
                                        const QString &title, const QString &message)
{
    QSystemTrayIcon &tray = SysTrayManager::instance()->_tray;
    QObject::disconnect(&tray, &QSystemTrayIcon::messageClicked, nullptr, nullptr);
    const QPointer<WebView> view(page);
    QObject::connect(&tray, &QSystemTrayIcon::messageClicked, &tray,
                     [view, notification] { NotificationService::focus_account(view, notification.get()); });
    tray.showMessage(title, message, QSystemTrayIcon::Information, 4000);
    notification->show();
}
