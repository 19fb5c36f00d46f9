#include "notifications/WindowsNotificationBackend.h"

#include "notifications/NotificationService.h"
#include "tray/SysTrayManager.h"

#include <QWebEngineNotification>

void WindowsNotificationBackend::notify(const NotificationOrigin &origin,
                                        std::shared_ptr<QWebEngineNotification> notification,
                                        const QString &title, const QString &message)
{
    QSystemTrayIcon &tray = SysTrayManager::instance()->tray_icon();
    QObject::disconnect(&tray, &QSystemTrayIcon::messageClicked, nullptr, nullptr);
    QObject::connect(&tray, &QSystemTrayIcon::messageClicked, &tray, [origin, notification] {
        NotificationService::focus_account(origin, notification.get());
    });
    tray.showMessage(title, message, QSystemTrayIcon::Information, 4000);
    notification->show();
}
