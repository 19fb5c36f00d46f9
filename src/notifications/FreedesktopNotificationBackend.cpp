#include "notifications/FreedesktopNotificationBackend.h"

#include "accounts/NotificationSound.h"
#include "core/Constants.h"
#include "notifications/IconRenderer.h"
#include "notifications/NotificationService.h"

#include <QPointer>
#include <QWebEngineNotification>

FreedesktopNotificationBackend::FreedesktopNotificationBackend()
    : connection(APP_NAME)
{
}

void FreedesktopNotificationBackend::notify(const NotificationOrigin &origin,
                                            std::shared_ptr<QWebEngineNotification> notification,
                                            const QString &title, const QString &message)
{
    // A service that went away (a restarted daemon) is looked for again
    // rather than silencing the rest of the run.
    if (!connection.available)
        connection.connect_();
    if (!connection.available) {
        qCDebug(lcNotifications) << "No notification service answers; one notification was not shown.";
        return;
    }

    QString photo;
    if (NotificationService::shows_photo())
        photo = IconRenderer::from_notification_icon(notification->icon());
    const QString icon = photo.isEmpty() ? IconRenderer::default_icon() : photo;

    // A ring stays until it is answered or the client withdraws it; the
    // desktop shows it as a call, over everything else.
    auto sent = std::make_shared<DBusNotification>(title, message, icon, origin.incoming_call ? 0 : 3000,
                                                   notification);
    sent->icon_file = photo;
    sent->set_urgency(origin.incoming_call ? DBusNotification::Urgency::CRITICAL
                                           : DBusNotification::Urgency::NORMAL);
    sent->set_category(origin.incoming_call ? QStringLiteral("call.incoming")
                                            : QStringLiteral("im.received"));
    sent->setIconPath(icon);
    if (!origin.account_id.isEmpty()) {
        const QString &account = origin.account_id;
        sent->hints.insert(NotificationSound::load(account).effective(account).freedesktop_hints());
    }
    const std::weak_ptr<QWebEngineNotification> clicked(notification);
    sent->add_action(QStringLiteral("default"), QString(), [origin, clicked] {
        const std::shared_ptr<QWebEngineNotification> web = clicked.lock();
        NotificationService::focus_account(origin, web.get());
    });
    // The page withdrew it (read elsewhere, or replaced).
    const std::weak_ptr<DBusNotification> withdrawn(sent);
    QObject::connect(notification.get(), &QWebEngineNotification::closed, &connection, [this, withdrawn] {
        if (const std::shared_ptr<DBusNotification> bus = withdrawn.lock())
            connection.close_notification(*bus);
    });
    if (!connection.notify(sent))
        sent->handle_closed();
}
