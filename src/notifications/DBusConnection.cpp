#include "notifications/DBusConnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

DBusConnection::DBusConnection(const QString &app_name_, QObject *parent)
    : QObject(parent)
    , app_name(app_name_)
{
    connect_();
}

DBusConnection::~DBusConnection()
{
    delete interface;
}

void DBusConnection::markUnavailable()
{
    available = false;
    delete interface;
    interface = nullptr;
}

void DBusConnection::connect_()
{
    markUnavailable();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Only a running (or startable) service counts; binding to nothing would
    // make every later call wait for a time-out.
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return;
    const QDBusReply<bool> owned = names->isServiceRegistered(SERVICE);
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    if (!(owned.isValid() && owned.value())
        && !(activatable.isValid() && activatable.value().contains(SERVICE)))
        return;

    auto *bound = new QDBusInterface(SERVICE, PATH, IFACE, bus);
    // A daemon that hangs must not hold the window for the bus's default 25 s.
    bound->setTimeout(CALL_TIMEOUT_MS);
    if (!bound->isValid()) {
        delete bound;
        return;
    }
    // Signals only from the service's owner reach these handlers.
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                   SLOT(_on_action_invoked(uint, QString)));
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                   SLOT(_on_notification_closed(uint, uint)));
    if (!bus.connect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                     SLOT(_on_action_invoked(uint, QString)))
        || !bus.connect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                        SLOT(_on_notification_closed(uint, uint)))) {
        delete bound;
        return;
    }
    interface = bound;
    const QDBusReply<QStringList> capabilities = interface->call(QStringLiteral("GetCapabilities"));
    body_markup = capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
    available = true;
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
    if (!available || !interface)
        connect_();
    if (!available || !interface)
        return false;

    // The body is markup for a service that announces it: what the page
    // wrote must stay text.
    const QString body = body_markup ? escape_markup(notification->body) : notification->body;
    const QDBusPendingCall call = interface->asyncCall(
        QStringLiteral("Notify"), app_name, notification->id, notification->icon, notification->title, body,
        notification->actions_list(), notification->hints, notification->timeout);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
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
    return true;
}

void DBusConnection::close_notification(DBusNotification &notification)
{
    if (notification.id == 0) {
        // The page withdrew it while the service was still answering.
        notification.close_when_sent = true;
        return;
    }
    if (!interface)
        return;
    const QDBusPendingCall call = interface->asyncCall(QStringLiteral("CloseNotification"), notification.id);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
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
