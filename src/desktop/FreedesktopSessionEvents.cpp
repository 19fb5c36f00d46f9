/*
 * Turns D-Bus signals into woke and screen_locked, subscribing just to what the wanted events
 * need. Wake needs one system bus signal. ScreenLock needs the screen savers' signals and also
 * logind's Lock, whose object path find_session has to ask for first. Each way through the set-up
 * ends in one listening signal, sent when no more subscriptions are to come, even if some could
 * not be made. The destructor undoes the subscriptions by the same conditions.
 */
#include "desktop/FreedesktopSessionEvents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

// The threshold is info, so the debug messages about a missing bus or session stay hidden unless
// logging rules enable them.
Q_LOGGING_CATEGORY(lcSession, "tavelo.session", QtInfoMsg)

const QString FreedesktopSessionEvents::LOGIN_SERVICE = QStringLiteral("org.freedesktop.login1");

namespace {

const QString LOGIN_PATH = QStringLiteral("/org/freedesktop/login1");
const QString MANAGER_INTERFACE = QStringLiteral("org.freedesktop.login1.Manager");
const QString PREPARE_FOR_SLEEP = QStringLiteral("PrepareForSleep");
const QString SESSION_INTERFACE = QStringLiteral("org.freedesktop.login1.Session");

// Each desktop's screen saver and the interface its signal comes on. The
// sender is named: another program on the bus cannot pass for it.
struct ScreenSaver
{
    QString service;
    QString interface;
};
// The constructor and destructor both walk this list, so an entry added here is subscribed and
// dropped without further changes.
const QList<ScreenSaver> SCREEN_SAVERS = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")},
};

} // namespace

FreedesktopSessionEvents::FreedesktopSessionEvents(Events wanted, QObject *parent)
    : SessionEvents(parent)
    , m_wanted(wanted)
{
    QDBusConnection system = QDBusConnection::systemBus();
    // The sender is named: no other program on the bus passes for logind.
    if (wanted.testFlag(Event::Wake) && system.isConnected())
        system.connect(LOGIN_SERVICE, LOGIN_PATH, MANAGER_INTERFACE, PREPARE_FOR_SLEEP, this,
                       SLOT(handle_prepare_for_sleep(bool)));
    if (!wanted.testFlag(Event::ScreenLock)) {
        // Signal subscriptions are in place once made; said on the next turn
        // of the loop, when the caller has connected.
        QMetaObject::invokeMethod(this, &SessionEvents::listening, Qt::QueuedConnection);
        return;
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const ScreenSaver &saver : SCREEN_SAVERS) {
            // Any path: KDE sends on two of them.
            session.connect(saver.service, QString(), saver.interface, QStringLiteral("ActiveChanged"), this,
                            SLOT(handle_active_changed(bool)));
        }
    }
    // Sends listening itself once logind has answered or could not be asked, so the constructor
    // must not send it on this path.
    find_session();
}

FreedesktopSessionEvents::~FreedesktopSessionEvents()
{
    QDBusConnection system = QDBusConnection::systemBus();
    // The arguments must match those given to connect, or the subscription is not found.
    if (m_wanted.testFlag(Event::Wake) && system.isConnected())
        system.disconnect(LOGIN_SERVICE, LOGIN_PATH, MANAGER_INTERFACE, PREPARE_FOR_SLEEP, this,
                          SLOT(handle_prepare_for_sleep(bool)));
    if (!m_wanted.testFlag(Event::ScreenLock))
        return;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        for (const ScreenSaver &saver : SCREEN_SAVERS) {
            session.disconnect(saver.service, QString(), saver.interface, QStringLiteral("ActiveChanged"),
                               this, SLOT(handle_active_changed(bool)));
        }
    }
    // An empty path means logind named no session, so there is no Lock subscription to drop.
    if (!m_session_path.isEmpty())
        system.disconnect(LOGIN_SERVICE, m_session_path, SESSION_INTERFACE, QStringLiteral("Lock"), this,
                          SLOT(handle_session_lock()));
}

void FreedesktopSessionEvents::find_session()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) {
        qCDebug(lcSession) << "No system bus: the session's lock is not heard.";
        // Queued because this runs inside the constructor, before the caller can have connected to
        // the signal.
        QMetaObject::invokeMethod(this, &SessionEvents::listening, Qt::QueuedConnection);
        return;
    }
    // "auto" is the caller's session, or the user's graphical one when the
    // program runs outside any (started by a user service).
    QDBusMessage call = QDBusMessage::createMethodCall(LOGIN_SERVICE, LOGIN_PATH, MANAGER_INTERFACE,
                                                       QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    // The call does not block; after 10000 ms without an answer it finishes with an error. The
    // watcher is a child of this object, so destroying the object drops a pending answer as well.
    auto *watcher = new QDBusPendingCallWatcher(system.asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        // The watcher is still emitting its signal here, so its deletion is left to the event
        // loop.
        finished->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        if (reply.isError()) {
            qCDebug(lcSession).noquote() << "logind named no session:" << reply.error().message();
            emit listening();
            return;
        }
        // Kept for the destructor, which needs the same path to disconnect.
        m_session_path = reply.value().path();
        QDBusConnection::systemBus().connect(LOGIN_SERVICE, m_session_path, SESSION_INTERFACE,
                                             QStringLiteral("Lock"), this, SLOT(handle_session_lock()));
        // Comes after the subscription, so a listener that waits for it does not miss a Lock sent
        // later.
        emit listening();
    });
}

void FreedesktopSessionEvents::handle_prepare_for_sleep(bool going_to_sleep)
{
    // logind sends true before suspending and false after waking; only the second is of interest.
    if (going_to_sleep)
        return;
    qCInfo(lcSession) << "The machine woke up.";
    emit woke();
}

void FreedesktopSessionEvents::handle_active_changed(bool active)
{
    // ActiveChanged(false) means the saver ended, which is not a lock.
    if (active)
        emit screen_locked();
}

void FreedesktopSessionEvents::handle_session_lock()
{
    // The sources are not merged: a lock reported by both logind and a screen saver emits
    // screen_locked twice.
    emit screen_locked();
}
