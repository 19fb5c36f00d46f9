/*
 * Reports a locked screen through screen_locked, fed by the screen savers on the session bus and
 * by logind's Lock signal on the system bus. The screen savers are subscribed at once, while Lock
 * has to wait until find_session learns the session's path. session_found tells how that search
 * ended, with an empty path when there is no session to listen to.
 */
#include "desktop/ScreenLockMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcScreenLock, "tavelo.screenlock", QtInfoMsg)

const QString ScreenLockMonitor::LOGIN_SERVICE = QStringLiteral("org.freedesktop.login1");

namespace {

const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.login1.Session");

// Each desktop's screen saver and the interface its signal comes on. The
// sender is named: another program on the bus cannot pass for it.
struct ScreenSaver
{
    QString service;
    QString interface;
};
// Walked by both the constructor and the destructor, so the subscriptions made and dropped stay in
// step.
const QList<ScreenSaver> SCREEN_SAVERS = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")},
};

} // namespace

ScreenLockMonitor::ScreenLockMonitor(QObject *parent)
    : QObject(parent)
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const ScreenSaver &saver : SCREEN_SAVERS) {
            // Any path: KDE sends on two of them.
            session.connect(saver.service, QString(), saver.interface, QStringLiteral("ActiveChanged"), this,
                            SLOT(handle_active_changed(bool)));
        }
    }
    find_session();
}

ScreenLockMonitor::~ScreenLockMonitor()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const ScreenSaver &saver : SCREEN_SAVERS) {
            session.disconnect(saver.service, QString(), saver.interface, QStringLiteral("ActiveChanged"),
                               this, SLOT(handle_active_changed(bool)));
        }
    }
    // The path is filled in just before Lock is subscribed, so an empty one means there is nothing
    // to disconnect.
    if (!m_session_path.isEmpty()) {
        QDBusConnection::systemBus().disconnect(LOGIN_SERVICE, m_session_path, SESSION_INTERFACE,
                                                QStringLiteral("Lock"), this, SLOT(handle_session_lock()));
    }
}

void ScreenLockMonitor::find_session()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) {
        qCDebug(lcScreenLock) << "No system bus: the session's lock is not heard.";
        emit session_found(QString());
        return;
    }
    // "auto" is the caller's session, or the user's graphical one when the
    // program runs outside any (started by a user service).
    QDBusMessage call = QDBusMessage::createMethodCall(
        LOGIN_SERVICE, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    // Asked without blocking, with a limit of 10000 ms. The watcher belongs to this object, so an
    // answer that comes after its destruction reaches no one.
    auto *watcher = new QDBusPendingCallWatcher(system.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        // Deleted later because the watcher is still in the middle of emitting finished.
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        // A timeout, a refusal by logind and a reply of another type all end here; the screen
        // savers' signals still work.
        if (reply.isError()) {
            qCDebug(lcScreenLock).noquote() << "logind named no session:" << reply.error().message();
            emit session_found(QString());
            return;
        }
        m_session_path = reply.value().path();
        QDBusConnection::systemBus().connect(LOGIN_SERVICE, m_session_path, SESSION_INTERFACE,
                                             QStringLiteral("Lock"), this, SLOT(handle_session_lock()));
        // Sent after subscribing, so whoever receives the path can count on the Lock request
        // having been made.
        emit session_found(m_session_path);
    });
}

void ScreenLockMonitor::handle_active_changed(bool active)
{
    // False marks the end of the screen saver and is ignored.
    if (active)
        emit screen_locked();
}

void ScreenLockMonitor::handle_session_lock()
{
    // Lock carries no state, so each one counts. If a screen saver reports the same lock, the
    // signal is emitted again.
    emit screen_locked();
}
