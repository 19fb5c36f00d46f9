#include "notifications/WindowsNotificationBackend.h"

#include "notifications/NotificationService.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEngineNotification>

namespace {

QPointer<QSystemTrayIcon> &trayIcon()
{
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

} // namespace

void WindowsNotificationBackend::set_tray_icon(QSystemTrayIcon *icon)
{
    trayIcon() = icon;
}

void WindowsNotificationBackend::notify(const NotificationOrigin &origin,
                                        std::shared_ptr<QWebEngineNotification> notification,
                                        const QString &title, const QString &message)
{
    if (QSystemTrayIcon *tray = trayIcon()) {
        QObject::disconnect(tray, &QSystemTrayIcon::messageClicked, nullptr, nullptr);
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [origin, notification] {
            NotificationService::focus_account(origin, notification.get());
        });
        tray->showMessage(title, message, QSystemTrayIcon::Information, 4000);
    }
    notification->show();
}
