#include "desktop/SleepInhibitor.h"

#include "core/Console.h"
#include "core/Constants.h"
#include "environment/SetupManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

// Nothing is given back when the process quits while held: both services
// drop what a peer held once its bus connection closes (the screen saver
// watches its callers' names, the portal closes a vanished sender's
// requests), so an exit neither leaks an inhibition nor waits for an answer.

namespace {

const QString SCREEN_SAVER_SERVICE = QStringLiteral("org.freedesktop.ScreenSaver");
const QString SCREEN_SAVER_PATH = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INHIBIT_INTERFACE = QStringLiteral("org.freedesktop.portal.Inhibit");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");

// What each way covers: the portal is asked for both automatic suspend (4)
// and the session going idle (8: screen saver, blanking, lock). The screen
// saver's Inhibit keeps the screen on and unlocked everywhere; on GNOME it
// becomes the session's idle inhibition, which also stops the idle sleep,
// while on KDE it holds only the screen's power settings, not the suspend.
constexpr uint INHIBIT_SUSPEND = 4;
constexpr uint INHIBIT_IDLE = 8;

// Neither answer waits for a person; the bound only ends a wait for a
// service that hangs. Nothing here waits on it.
constexpr int CALL_TIMEOUT_MS = 25000;

void report(const QString &what, const QDBusError &error)
{
    Console::printLine(QStringLiteral("Could not keep the screen awake for the call: ") + what
                       + QStringLiteral(" failed: ") + error.message());
}

} // namespace

SleepInhibitor *SleepInhibitor::instance()
{
    static QPointer<SleepInhibitor> inhibitor;
    if (!inhibitor)
        inhibitor = new SleepInhibitor();
    return inhibitor;
}

SleepInhibitor::SleepInhibitor()
    : QObject(QCoreApplication::instance())
{
}

void SleepInhibitor::hold(const QString &holder, const QString &reason)
{
    if (!m_holders.contains(holder))
        m_holders.append(holder);
    if (!m_held && !m_asking)
        ask(reason);
}

void SleepInhibitor::release(const QString &holder)
{
    if (!m_holders.removeOne(holder) || !m_holders.isEmpty())
        return;
    // One still unanswered is given back when its answer comes.
    if (!m_held)
        return;
    give_back(m_inhibition);
    set_held(false);
}

void SleepInhibitor::ask(const QString &reason)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(QStringLiteral("the session bus"), bus.lastError());
        return;
    }
    Inhibition asked;
    QDBusMessage call;
    if (SetupManager::is_flatpak()) {
        asked.way = Way::Portal;
        const QString token = QStringLiteral("tavelo_inhibit_") + QString::number(++m_tokens);
        // The portal names the request after the caller and the token: known
        // now, a refusal that follows the answer closely is not missed.
        asked.request_path = PORTAL_PATH + QStringLiteral("/request/")
            + bus.baseService().mid(1).replace(u'.', u'_') + u'/' + token;
        listen_to_portal();
        call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, INHIBIT_INTERFACE,
                                              QStringLiteral("Inhibit"));
        const QVariantMap options = {
            {QStringLiteral("handle_token"), token},
            {QStringLiteral("reason"), reason},
        };
        call << QString() << (INHIBIT_SUSPEND | INHIBIT_IDLE) << options;
    } else {
        call = QDBusMessage::createMethodCall(SCREEN_SAVER_SERVICE, SCREEN_SAVER_PATH, SCREEN_SAVER_SERVICE,
                                              QStringLiteral("Inhibit"));
        call << APP_NAME << reason;
    }
    m_inhibition = asked;
    m_asking = true;
    m_refused = false;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher *answer) { handle_answer(answer, asked); });
}

void SleepInhibitor::handle_answer(QDBusPendingCallWatcher *answer, Inhibition asked)
{
    answer->deleteLater();
    m_asking = false;
    if (asked.way == Way::Portal) {
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        if (reply.isError()) {
            report(INHIBIT_INTERFACE + QStringLiteral(".Inhibit"), reply.error());
            // A portal that took the request after the time ran out would
            // hold it: it is closed by the name it was to have.
            if (reply.error().type() == QDBusError::NoReply)
                give_back(asked);
            return;
        }
        // Portals before handle_token named the request themselves.
        if (!reply.value().path().isEmpty())
            asked.request_path = reply.value().path();
        if (m_refused) {
            Console::printLine(QStringLiteral("Could not keep the screen awake for the call: the portal "
                                              "refused the inhibition."));
            return;
        }
    } else {
        const QDBusPendingReply<uint> reply = *answer;
        if (reply.isError()) {
            report(SCREEN_SAVER_SERVICE + QStringLiteral(".Inhibit"), reply.error());
            return;
        }
        asked.cookie = reply.value();
    }
    m_inhibition = asked;
    // Everyone left while the desktop was answering.
    if (m_holders.isEmpty()) {
        give_back(asked);
        return;
    }
    set_held(true);
}

void SleepInhibitor::give_back(const Inhibition &inhibition)
{
    QDBusMessage call;
    QString what;
    if (inhibition.way == Way::Portal) {
        call = QDBusMessage::createMethodCall(PORTAL_SERVICE, inhibition.request_path, REQUEST_INTERFACE,
                                              QStringLiteral("Close"));
        what = REQUEST_INTERFACE + QStringLiteral(".Close");
    } else {
        call = QDBusMessage::createMethodCall(SCREEN_SAVER_SERVICE, SCREEN_SAVER_PATH, SCREEN_SAVER_SERVICE,
                                              QStringLiteral("UnInhibit"));
        call << inhibition.cookie;
        what = SCREEN_SAVER_SERVICE + QStringLiteral(".UnInhibit");
    }
    auto *watcher
        = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [what](QDBusPendingCallWatcher *answer) {
        answer->deleteLater();
        if (answer->isError())
            report(what, answer->error());
    });
}

void SleepInhibitor::listen_to_portal()
{
    if (m_listening_to_portal)
        return;
    // Any path: each request has its own. The sender is named, so no other
    // program on the bus passes for the portal.
    m_listening_to_portal = QDBusConnection::sessionBus().connect(
        PORTAL_SERVICE, QString(), REQUEST_INTERFACE, QStringLiteral("Response"), this,
        SLOT(handle_portal_response(uint, QVariantMap, QDBusMessage)));
}

void SleepInhibitor::handle_portal_response(uint response, const QVariantMap &results,
                                            const QDBusMessage &message)
{
    Q_UNUSED(results)
    if (response == 0 || m_inhibition.way != Way::Portal || message.path() != m_inhibition.request_path)
        return;
    if (m_asking) {
        m_refused = true;
        return;
    }
    if (!m_held)
        return;
    Console::printLine(
        QStringLiteral("Could not keep the screen awake for the call: the portal ended the inhibition."));
    set_held(false);
}

void SleepInhibitor::set_held(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    emit held_changed(held);
}
