#pragma once

// The link to the freedesktop notification service on the session bus:
// sends notifications, closes them, and routes the service's clicks and
// closings to the notifications they belong to. It follows the service's
// owner: a daemon that replaces another is asked again what it renders.

#include "notifications/DBusNotification.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

class QDBusMessage;
class QDBusPendingCall;
class QDBusServiceWatcher;

class DBusConnection final : public QObject
{
    Q_OBJECT

public:
    static inline const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString IFACE = QStringLiteral("org.freedesktop.Notifications");
    static constexpr int CALL_TIMEOUT_MS = 5000;

    explicit DBusConnection(const QString &app_name, QObject *parent = nullptr);
    ~DBusConnection() override;

    QString app_name;
    bool available = false;
    // Whether the service renders markup in bodies (asked per connection and
    // whenever another process takes the service over).
    bool body_markup = false;
    // Notifications wait for that answer: their bodies depend on it.
    bool capabilities_known = false;
    QList<std::shared_ptr<DBusNotification>> _waiting;
    // Sent and not yet reported closed, by the service's id.
    QMap<uint, std::shared_ptr<DBusNotification>> _notifications;

    void connect_();
    // Sends the notification; false when the service cannot be reached. The
    // service's answer arrives later: the id is stored then, and older
    // notifications of the same conversation are closed.
    bool notify(const std::shared_ptr<DBusNotification> &notification);
    // A notification whose id has not come back yet is closed as soon as it does.
    void close_notification(DBusNotification &notification);

    // The three characters markup gives a meaning to, as entities.
    static QString escape_markup(const QString &text);

signals:
    // A Notify answer was handled (tests wait for it).
    void sent(uint id);
    // The service answered what it can do.
    void capabilities_read(bool body_markup);

private slots:
    void _on_action_invoked(uint id, const QString &key);
    void _on_notification_closed(uint id, uint reason);

private:
    QDBusServiceWatcher *m_owner_watcher = nullptr;
    bool m_subscribed = false;
    // How many times the service has changed hands: an answer to a question
    // asked of an earlier daemon speaks for one no longer there. (Counted
    // rather than read from the answer: from Qt 6.8 on an answer to an
    // asynchronous call does not carry its sender.)
    quint64 m_owner_generation = 0;
    // Only the answer to the latest question about capabilities counts.
    quint64 m_capabilities_generation = 0;
    // A click or a closing the service signals for an id whose Notify answer
    // has not been handled yet (the service's signal can be handled first):
    // kept while a Notify is unanswered, and applied once its id is known.
    // Ids of other programs' notifications go when no Notify is unanswered.
    struct EarlySignal
    {
        uint id;
        bool closed;
        QString action;
    };
    QList<EarlySignal> m_early;
    int m_unanswered_notify = 0;
    void replay_early(uint id);

    void markUnavailable();
    void ask_capabilities();
    void owner_changed(const QString &new_owner);
    // The notifications of a daemon that is gone went with it.
    void forget_shown();
    // Every call is asynchronous and bounded: a service that hangs never
    // holds the window.
    QDBusPendingCall call(const QString &method, const QVariantList &arguments);
    void send(const std::shared_ptr<DBusNotification> &notification);
};
