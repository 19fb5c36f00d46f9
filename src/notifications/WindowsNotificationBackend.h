#pragma once

// Web notifications as balloons of the tray icon, the way Windows shows
// them. Only the latest balloon is tied to its account: a click always
// focuses the account of the last notification.

#include "notifications/NotificationBackend.h"

class QSystemTrayIcon;

class WindowsNotificationBackend final : public NotificationBackend
{
public:
    bool available() const override { return true; }
    void notify(const NotificationOrigin &origin, std::shared_ptr<QWebEngineNotification> notification,
                const QString &title, const QString &message) override;

    // The icon whose balloons show the notifications, handed over by the
    // window's layer where the tray lives; without one a notification shows
    // no balloon.
    static void set_tray_icon(QSystemTrayIcon *icon);
};
