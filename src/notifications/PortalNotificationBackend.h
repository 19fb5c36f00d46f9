#pragma once

// Web notifications through the desktop portal inside a Flatpak sandbox. The
// portal may refuse optional fields; the backend falls back to plainer forms
// and remembers what was refused for the rest of the run.

#include "notifications/NotificationBackend.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class PortalNotificationBackend final : public QObject, public NotificationBackend
{
    Q_OBJECT

public:
    static inline const QString ACTION_FOCUS = QStringLiteral("focus");
    static inline const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString IFACE = QStringLiteral("org.freedesktop.portal.Notification");

    PortalNotificationBackend();
    ~PortalNotificationBackend() override;

    QDBusConnection bus;
    // How long one call may take before it counts as refused.
    static constexpr int CALL_TIMEOUT_MS = 5000;
    QHash<QString, std::shared_ptr<QWebEngineNotification>> _notifications;
    QHash<QString, NotificationOrigin> m_origins;
    bool _supports_icon_field = true;
    bool _supports_extra_fields = true;

    void notify(const NotificationOrigin &origin, std::shared_ptr<QWebEngineNotification> notification,
                const QString &title, const QString &message) override;

    static QString notification_id(int page_index);
    // The PNG bytes to send as icon, or nothing.
    static QByteArray _get_icon_data(const QWebEngineNotification &notification, const QString &title);

signals:
    // The portal took the notification, or refused every form of it.
    void delivered(const QString &id, bool shown);

private:
    struct Attempt
    {
        bool withIcon;
        bool withExtra;
        QString failure;
    };
    // Tries the forms in turn, each only after the portal refused the one
    // before; nothing waits for its answer.
    void attempt(const QString &id, const std::shared_ptr<QWebEngineNotification> &notification,
                 const QVariantMap &base, const QVariantMap &icon, const QVariantMap &extra,
                 const QList<Attempt> &attempts, int index);

private slots:
    void _on_action_invoked(const QString &id, const QString &action, const QVariantList &parameters);
};
