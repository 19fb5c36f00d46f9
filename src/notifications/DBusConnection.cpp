#include "notifications/DBusConnection.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QScopeGuard>

DBusConnection::DBusConnection(const QString &app_name_, QObject *parent)
    : QObject(parent)
    , app_name(app_name_)
{
    // A notification daemon can be replaced while the program runs (another
    // desktop session's, a restarted one) by one that renders differently.
    m_owner_watcher = new QDBusServiceWatcher(SERVICE, QDBusConnection::sessionBus(),
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_owner_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &new_owner) { owner_changed(new_owner); });
    connect_();
}

DBusConnection::~DBusConnection() = default;

void DBusConnection::markUnavailable()
{
    available = false;
    capabilities_known = false;
    for (const std::shared_ptr<DBusNotification> &notification : std::exchange(_waiting, {}))
        notification->handle_closed();
}

void DBusConnection::forget_shown()
{
    m_early.clear();
    for (const std::shared_ptr<DBusNotification> &notification : std::exchange(_notifications, {}))
        notification->handle_closed();
}

void DBusConnection::owner_changed(const QString &new_owner)
{
    ++m_owner_generation;
    // Its ids mean nothing to the next daemon, which may hand them out again.
    forget_shown();
    if (new_owner.isEmpty()) {
        markUnavailable();
        return;
    }
    if (!m_subscribed) {
        connect_();
        return;
    }
    // Notifications wait for the new owner's answer rather than go out
    // formatted for the old one.
    available = true;
    ask_capabilities();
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
    const QDBusReply<QString> owner = names->serviceOwner(SERVICE);
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    // Empty until a service that is started on demand is there.
    const QString current = owner.isValid() ? owner.value() : QString();
    if (current.isEmpty() && !(activatable.isValid() && activatable.value().contains(SERVICE)))
        return;

    // Signals only from the service's owner reach these handlers.
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                   SLOT(_on_action_invoked(uint, QString)));
    bus.disconnect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                   SLOT(_on_notification_closed(uint, uint)));
    m_subscribed = bus.connect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                               SLOT(_on_action_invoked(uint, QString)))
        && bus.connect(SERVICE, PATH, IFACE, QStringLiteral("NotificationClosed"), this,
                       SLOT(_on_notification_closed(uint, uint)));
    if (!m_subscribed)
        return;
    available = true;
    ask_capabilities();
}

void DBusConnection::ask_capabilities()
{
    capabilities_known = false;
    const quint64 asked = ++m_capabilities_generation;
    auto *watcher = new QDBusPendingCallWatcher(call(QStringLiteral("GetCapabilities"), {}), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, asked](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!available || capabilities_known || asked != m_capabilities_generation)
            return;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            // Silent or gone: what waited is dropped, the next one asks again.
            markUnavailable();
            return;
        }
        body_markup = reply.value().contains(QStringLiteral("body-markup"));
        capabilities_known = true;
        emit capabilities_read(body_markup);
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
    const quint64 generation = m_owner_generation;
    ++m_unanswered_notify;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification, generation](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                --m_unanswered_notify;
                const auto forgetEarly = qScopeGuard([this] {
                    if (m_unanswered_notify == 0)
                        m_early.clear();
                });
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    notification->handle_closed();
                    markUnavailable();
                    return;
                }
                if (generation != m_owner_generation) {
                    // Shown by a daemon that has been replaced since.
                    notification->handle_closed();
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
                replay_early(notification->id);
            });
}

void DBusConnection::replay_early(uint id)
{
    QList<EarlySignal> mine;
    m_early.removeIf([&mine, id](const EarlySignal &early) {
        if (early.id != id)
            return false;
        mine << early;
        return true;
    });
    for (const EarlySignal &early : std::as_const(mine)) {
        if (early.closed)
            _on_notification_closed(id, 0);
        else
            _on_action_invoked(id, early.action);
    }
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
    const uint id = notification.id;
    auto *watcher = new QDBusPendingCallWatcher(call(QStringLiteral("CloseNotification"), {id}), this);
    const quint64 generation = m_owner_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, generation](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                if (w->isError()) {
                    markUnavailable();
                    return;
                }
                // Closed for good, whether or not the service tells of it; an id
                // of a daemon replaced since may belong to another notification now.
                if (generation != m_owner_generation)
                    return;
                if (const std::shared_ptr<DBusNotification> closed = _notifications.take(id))
                    closed->handle_closed();
            });
}

void DBusConnection::_on_action_invoked(uint id, const QString &key)
{
    // A copy: the action may lead to the notification being closed.
    if (const std::shared_ptr<DBusNotification> notification = _notifications.value(id))
        notification->handle_action(key);
    else if (m_unanswered_notify > 0)
        m_early.append({id, false, key});
}

void DBusConnection::_on_notification_closed(uint id, uint)
{
    if (const std::shared_ptr<DBusNotification> notification = _notifications.take(id))
        notification->handle_closed();
    else if (m_unanswered_notify > 0)
        m_early.append({id, true, QString()});
}
