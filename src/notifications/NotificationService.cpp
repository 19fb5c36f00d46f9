#include "notifications/NotificationService.h"

#include "accounts/AccountStates.h"
#include "accounts/DoNotDisturb.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "core/Platform.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "notifications/FreedesktopNotificationBackend.h"
#include "notifications/NotificationClicks.h"
#include "notifications/PortalNotificationBackend.h"
#include "notifications/WindowsNotificationBackend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWebEngineNotification>
#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcNotifications, "tavelo.notifications")

namespace {

std::shared_ptr<NotificationBackend> &slot()
{
    static std::shared_ptr<NotificationBackend> backend;
    return backend;
}

} // namespace

NotificationService::NotificationService(QObject *parent)
    : QObject(parent)
{
    static const bool releasedWithTheApplication = [] {
        // Bus objects must not outlive the application object.
        qAddPostRoutine([] { slot().reset(); });
        return true;
    }();
    Q_UNUSED(releasedWithTheApplication)
    if (!slot())
        slot() = choose_backend(IS_WINDOWS);
    backend = slot();
}

std::shared_ptr<NotificationBackend> NotificationService::choose_backend(bool windows,
                                                                         const QString &flatpakInfo)
{
    if (windows)
        return std::make_shared<WindowsNotificationBackend>();
    if (QFileInfo::exists(flatpakInfo))
        return std::make_shared<PortalNotificationBackend>();
    auto freedesktop = std::make_shared<FreedesktopNotificationBackend>();
    if (freedesktop->available())
        return freedesktop;
    return nullptr;
}

std::shared_ptr<NotificationBackend> NotificationService::process_backend()
{
    return slot();
}

void NotificationService::set_process_backend(std::shared_ptr<NotificationBackend> backend)
{
    slot() = std::move(backend);
}

void NotificationService::notify(const NotificationOrigin &origin,
                                 std::unique_ptr<QWebEngineNotification> notification)
{
    if (!notification)
        return;
    if (!SettingsManager::get(SettingsKeys::NOTIFICATION_APP, true).toBool()) {
        qCDebug(lcNotifications) << "Notifications are switched off; one was not shown.";
        return;
    }
    if (!SettingsManager::get(SettingsKeys::account_notification(origin.account_id), true).toBool()) {
        qCDebug(lcNotifications).noquote()
            << QStringLiteral("Notifications of account %1 are switched off; one was not shown.")
                   .arg(origin.account_id);
        return;
    }
    if (DoNotDisturb::instance()->in_quiet_hours(origin.account_id)) {
        qCDebug(lcNotifications).noquote()
            << QStringLiteral("Account %1 is in its quiet hours; one notification was not shown.")
                   .arg(origin.account_id);
        return;
    }
    if (!backend)
        return;
    NotificationOrigin from = origin;
    from.incoming_call = rings(notification->title(), notification->message());
    // Locked, nothing of the message leaves the program: no sender, no
    // text, no photo (see shows_photo), whatever the options say.
    const bool locked = AppLock::instance()->is_locked();
    QString title = locked ? (from.incoming_call ? tr("Incoming call") : tr("New message"))
        : SettingsManager::get(SettingsKeys::NOTIFICATION_SHOW_NAME, true).toBool() ? notification->title()
                                                                                    : APP_NAME;
    if (SettingsManager::get(SettingsKeys::NOTIFICATION_SHOW_ACCOUNT, true).toBool()
        && AccountStates::instance()->enabled_accounts() > 1)
        title = with_account(title, origin.label);
    QString message;
    if (!locked) {
        message = SettingsManager::get(SettingsKeys::NOTIFICATION_SHOW_MSG, true).toBool()
            ? notification->message()
            : tr("New message...");
    }
    try {
        backend->notify(from, std::shared_ptr<QWebEngineNotification>(std::move(notification)), title,
                        message);
    } catch (const std::exception &failure) {
        qCWarning(lcNotifications).noquote()
            << QStringLiteral("Notification backend failed; dropping notification:") << failure.what();
    } catch (...) {
        qCWarning(lcNotifications).noquote()
            << QStringLiteral("Notification backend failed; dropping notification");
    }
}

bool NotificationService::rings(const QString &title, const QString &message)
{
    static const QStringList CALL_WORDS {
        QStringLiteral("incoming voice call"),     QStringLiteral("incoming video call"),
        QStringLiteral("chamada de voz recebida"), QStringLiteral("chamada de vídeo recebida"),
        QStringLiteral("llamada de voz entrante"), QStringLiteral("videollamada entrante"),
    };
    for (const QString &text : {title, message}) {
        const QString folded = text.toLower();
        for (const QString &words : CALL_WORDS) {
            if (folded.contains(words))
                return true;
        }
    }
    return false;
}

bool NotificationService::shows_photo()
{
    return SettingsManager::get(SettingsKeys::NOTIFICATION_SHOW_PHOTO, true).toBool()
        && !AppLock::instance()->is_locked();
}

QString NotificationService::with_account(const QString &title, const QString &account)
{
    // Both are outside text: filled in one pass, so a sender named
    // "{account}" or an account named "{sender}" stays as written.
    QStringList parts = tr("{sender} — {account}").split(QStringLiteral("{sender}"));
    for (QString &part : parts)
        part.replace(QStringLiteral("{account}"), account);
    return parts.join(title);
}

void NotificationService::focus_account(const NotificationOrigin &origin,
                                        QWebEngineNotification *notification)
{
    emit NotificationClicks::instance()->account_clicked(origin.alive ? origin.page_index : 0);
    if (notification)
        notification->click();
}
