#include "notifications/WindowsNotificationBackend.h"

#include "notifications/NotificationService.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWebEngineNotification>

namespace {

QPointer<QSystemTrayIcon> &tray_icon_slot()
{
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

} // namespace

void WindowsNotificationBackend::set_tray_icon(QSystemTrayIcon *icon)
{
    tray_icon_slot() = icon;
}

void WindowsNotificationBackend::notify(const NotificationOrigin &origin,
                                        std::shared_ptr<QWebEngineNotification> notification,
                                        const QString &title, const QString &message)
{
    if (QSystemTrayIcon *tray = tray_icon_slot()) {
        QObject::disconnect(tray, &QSystemTrayIcon::messageClicked, nullptr, nullptr);
        QObject::connect(tray, &QSystemTrayIcon::messageClicked, tray, [origin, notification] {
            NotificationService::focus_account(origin, notification.get());
        });
        tray->showMessage(title, message, QSystemTrayIcon::Information, 4000);
    }
    notification->show();
}
