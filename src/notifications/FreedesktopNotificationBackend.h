#pragma once

// Web notifications through the freedesktop notification service of the
// session bus, with the sender's photo drawn round as icon.

#include "notifications/DBusConnection.h"
#include "notifications/NotificationBackend.h"

class FreedesktopNotificationBackend final : public NotificationBackend
{
public:
    FreedesktopNotificationBackend();

    DBusConnection connection;

    bool available() const override { return connection.available; }
    void notify(const NotificationOrigin &origin, std::shared_ptr<QWebEngineNotification> notification,
                const QString &title, const QString &message) override;
};
