#include "notifications/PortalNotificationBackend.h"

#include "accounts/NotificationSound.h"
#include "core/Console.h"
#include "notifications/IconRenderer.h"
#include "notifications/NotificationService.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QUuid>
#include <QWebEngineNotification>
#include <exception>

namespace {

// The portal's serialized icon for image bytes: ("bytes", <ay>).
QVariant iconField(const QByteArray &png)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << QStringLiteral("bytes") << QDBusVariant(png);
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// The portal's sound for a file: ("file", <h>), the file handed over open,
// as the portal may not see the path from outside the sandbox. A type of its
// own, marshalled straight into the call: a file descriptor does not survive
// a detached QDBusArgument.
struct SoundFile
{
    QDBusUnixFileDescriptor descriptor;
};

} // namespace

Q_DECLARE_METATYPE(SoundFile)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const SoundFile &sound)
{
    argument.beginStructure();
    argument << QStringLiteral("file") << QDBusVariant(QVariant::fromValue(sound.descriptor));
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SoundFile &sound)
{
    QString kind;
    QDBusVariant value;
    argument.beginStructure();
    argument >> kind >> value;
    argument.endStructure();
    sound.descriptor = value.variant().value<QDBusUnixFileDescriptor>();
    return argument;
}

QVariant soundFileField(const QString &path)
{
    static const QMetaType registered = qDBusRegisterMetaType<SoundFile>();
    Q_UNUSED(registered)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariant();
    // The descriptor is duplicated; the file may close.
    return QVariant::fromValue(SoundFile {QDBusUnixFileDescriptor(file.handle())});
}

} // namespace

PortalNotificationBackend::PortalNotificationBackend()
    : bus(QDBusConnection::sessionBus())
{
    bus.connect(SERVICE, PATH, IFACE, QStringLiteral("ActionInvoked"), this,
                SLOT(_on_action_invoked(QString, QString, QVariantList)));
}

PortalNotificationBackend::~PortalNotificationBackend() = default;

QString PortalNotificationBackend::notification_id(int page_index)
{
    return QStringLiteral("tavelo-page-%1-%2")
        .arg(QString::number(page_index), QUuid::createUuid().toString(QUuid::Id128));
}

QByteArray PortalNotificationBackend::_get_icon_data(const QWebEngineNotification &notification,
                                                     const QString &title)
{
    Q_UNUSED(title)
    // The portal takes the picture itself: the photo never becomes a file.
    if (NotificationService::shows_photo())
        return IconRenderer::round_png(notification.icon());
    try {
        const QString path = IconRenderer::default_icon();
        if (path.isEmpty())
            return QByteArray();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return file.readAll();
    } catch (const std::exception &failure) {
        Console::printLine(QStringLiteral("[Portal] Failed to create notification icon: %1")
                               .arg(QString::fromUtf8(failure.what())));
        return QByteArray();
    }
}

void PortalNotificationBackend::notify(const NotificationOrigin &origin,
                                       std::shared_ptr<QWebEngineNotification> notification,
                                       const QString &title, const QString &message)
{
    const QString id = notification_id(origin.page_index);
    _notifications.insert(id, notification);
    m_origins.insert(id, origin);

    const QVariantMap base {
        {QStringLiteral("title"), title},
        {QStringLiteral("body"), message},
        {QStringLiteral("priority"),
         origin.incoming_call ? QStringLiteral("urgent") : QStringLiteral("normal")},
        {QStringLiteral("default-action"), ACTION_FOCUS},
    };
    QVariantMap icon;
    if (_supports_icon_field) {
        const QByteArray bytes = _get_icon_data(*notification, title);
        if (!bytes.isEmpty())
            icon.insert(QStringLiteral("icon"), iconField(bytes));
    }
    QVariantMap extra;
    if (_supports_extra_fields) {
        extra.insert(QStringLiteral("display-hint"), QStringList {QStringLiteral("show-as-new")});
        extra.insert(QStringLiteral("category"),
                     origin.incoming_call ? QStringLiteral("call.incoming") : QStringLiteral("im.received"));
        if (!origin.account_id.isEmpty()) {
            // The desktop's default sound is what the portal plays unasked.
            const QString &account = origin.account_id;
            const NotificationSound sound = NotificationSound::load(account).effective(account);
            const QVariant field = sound.kind == NotificationSound::Kind::None
                ? QVariant(QStringLiteral("silent"))
                : sound.kind == NotificationSound::Kind::File ? soundFileField(sound.file)
                                                              : QVariant();
            if (field.isValid())
                extra.insert(QStringLiteral("sound"), field);
        }
    }

    QList<Attempt> attempts;
    if (!icon.isEmpty() && !extra.isEmpty())
        attempts.append(
            {true, true,
             QStringLiteral("[Portal] Notification payload extended with icon field and extra fields "
                            "failed.")});
    if (!icon.isEmpty())
        attempts.append(
            {true, false, QStringLiteral("[Portal] Notification payload extended with icon field failed.")});
    if (!extra.isEmpty())
        attempts.append({false, true,
                         QStringLiteral("[Portal] Notification payload extended with extra fields failed.")});
    attempts.append({false, false, QString()});
    attempt(id, notification, base, icon, extra, attempts, 0);
}

void PortalNotificationBackend::attempt(const QString &id,
                                        const std::shared_ptr<QWebEngineNotification> &notification,
                                        const QVariantMap &base, const QVariantMap &icon,
                                        const QVariantMap &extra, const QList<Attempt> &attempts, int index)
{
    const Attempt &current = attempts.at(index);
    QVariantMap fields = base;
    if (current.withIcon)
        fields.insert(icon);
    if (current.withExtra)
        fields.insert(extra);
    QDBusMessage message
        = QDBusMessage::createMethodCall(SERVICE, PATH, IFACE, QStringLiteral("AddNotification"));
    message << id << fields;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id, notification, base, icon, extra, attempts, index](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const Attempt &tried = attempts.at(index);
                const bool last = index + 1 == attempts.size();
                const QDBusError::ErrorType error = w->isError() ? w->error().type() : QDBusError::NoError;
                if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
                    // A portal that does not answer refused nothing: drop this
                    // one and learn nothing from it.
                    Console::printLine(
                        QStringLiteral("[Portal] Notification failed: %1").arg(w->error().message()));
                    emit delivered(id, false);
                    return;
                }
                if (!w->isError()) {
                    notification->show();
                } else {
                    Console::printLine(
                        tried.failure.isEmpty()
                            ? QStringLiteral("[Portal] Notification failed: %1").arg(w->error().message())
                            : tried.failure);
                    if (!last) {
                        attempt(id, notification, base, icon, extra, attempts, index + 1);
                        return;
                    }
                }
                // What the last attempt carried is what this portal takes; a
                // group refused once is not offered again. A notification that
                // had no icon (a sender without a photo) teaches nothing about icons.
                if (!icon.isEmpty())
                    _supports_icon_field = tried.withIcon;
                if (!extra.isEmpty())
                    _supports_extra_fields = tried.withExtra;
                emit delivered(id, !w->isError());
            });
}

void PortalNotificationBackend::_on_action_invoked(const QString &id, const QString &action,
                                                   const QVariantList &)
{
    if (action != ACTION_FOCUS)
        return;
    try {
        const std::shared_ptr<QWebEngineNotification> notification = _notifications.value(id);
        NotificationService::focus_account(m_origins.value(id), notification.get());
    } catch (const std::exception &failure) {
        Console::printLine(
            QStringLiteral("Portal ActionInvoked error: %1").arg(QString::fromUtf8(failure.what())));
    }
}
