#include "notifications/DBusConnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

DBusConnection::DBusConnection(const QString &app_name_, QObject *parent)
    : QObject(parent)
    , app_name(app_name_)
{
    connect_();
}

DBusConnection::~DBusConnection() = default;

void DBusConnection::markUnavailable()
{
    available = false;
    capabilities_known = false;
    _waiting.clear();
}

QDBusPendingCall DBusConnection::call(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(SERVICE, PATH, IFACE, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(message, CALL_TIMEOUT_MS);
}

void DBusConnection::connect_()
{
    markUnavailable();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Only a running (or startable) service counts. (These two questions go
    // to the bus itself, which answers at once, never to the service.)
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return;
    const QDBusReply<bool> owned = names->isServiceRegistered(SERVICE);
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    if (!(owned.isValid() && owned.value())
        && !(activatable.isValid() && activatable.value().contains(SERVICE)))
        return;

    // Signals only from the service's owner reach these handlers.
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                   SLOT(_on_action_invoked(uint, QString)));
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                   SLOT(_on_notification_closed(uint, uint)));
    if (!bus.connect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                     SLOT(_on_action_invoked(uint, QString)))
        || !bus.connect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                        SLOT(_on_notification_closed(uint, uint))))
        return;
    available = true;
    auto *watcher = new QDBusPendingCallWatcher(call(QStringLiteral("GetCapabilities"), {}), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!available || capabilities_known)
            return;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // Silent or gone: what waited is dropped, the next one asks again.
            markUnavailable();
            return;
        }
        body_markup = reply.value().contains(QStringLiteral("body-markup"));
        capabilities_known = true;
        const QList<std::shared_ptr<DBusNotification>> waiting = std::exchange(_waiting, {});
        for (const std::shared_ptr<DBusNotification> &notification : waiting)
            send(notification);
    });
}

QString DBusConnection::escape_markup(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    return escaped;
}

bool DBusConnection::notify(const std::shared_ptr<DBusNotification> &notification)
{
    if (!available)
        connect_();
    if (!available)
        return false;
    if (!capabilities_known)
        _waiting.append(notification);
    else
        send(notification);
    return true;
}

void DBusConnection::send(const std::shared_ptr<DBusNotification> &notification)
{
    // The body is markup for a service that announces it: what the page
    // wrote must stay text.
    const QString body = body_markup ? escape_markup(notification->body) : notification->body;
    auto *watcher = new QDBusPendingCallWatcher(
        call(QStringLiteral("Notify"),
             {app_name, notification->id, notification->icon, notification->title, body,
              notification->actions_list(), notification->hints, notification->timeout}),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    markUnavailable();
                    return;
                }
                for (const std::shared_ptr<DBusNotification> &older : std::as_const(_notifications)) {
                    if (older->matches(*notification))
                        close_notification(*older);
                }
                notification->id = reply.value();
                _notifications.insert(notification->id, notification);
                if (notification->close_when_sent)
                    close_notification(*notification);
                emit sent(notification->id);
            });
}

void DBusConnection::close_notification(DBusNotification &notification)
{
    if (notification.id == 0) {
        // The page withdrew it while the service was still answering.
        notification.close_when_sent = true;
        return;
    }
    if (!available)
        return;
    auto *watcher
        = new QDBusPendingCallWatcher(call(QStringLiteral("CloseNotification"), {notification.id}), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            markUnavailable();
    });
}

void DBusConnection::_on_action_invoked(uint id, const QString &key)
{
    // A copy: the action may lead to the notification being closed.
    if (const std::shared_ptr<DBusNotification> notification = _notifications.value(id))
        notification->handle_action(key);
}

void DBusConnection::_on_notification_closed(uint id, uint)
{
    if (const std::shared_ptr<DBusNotification> notification = _notifications.take(id))
        notification->handle_closed();
}
