/*
 * Plays logind on a separately named system bus connection that lives as long as the object. After
 * start() succeeds, GetSession hands every caller the same path, and lock_session() sends its
 * signal from that path, so a client that subscribed to the path it was given hears it.
 */
#include "FakeLogind.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>

const QString FakeLogind::SESSION_PATH = QStringLiteral("/org/freedesktop/login1/session/_32");

namespace {
const QString CONNECTION = QStringLiteral("tavelo-fake-logind");
}

FakeLogind::FakeLogind()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SystemBus, CONNECTION))
{
}

FakeLogind::~FakeLogind()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        m_bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    }
    // This drops the name from Qt's list; m_bus still holds the connection, which closes once that
    // member is destroyed.
    QDBusConnection::disconnectFromBus(CONNECTION);
}

bool FakeLogind::start()
{
    // The object goes up before the name, so a client that sees the name appear can call
    // GetSession at once.
    return m_bus.isConnected()
        && m_bus.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                QDBusConnection::ExportAllSlots)
        && m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

QDBusObjectPath FakeLogind::GetSession(const QString &session_id)
{
    ++session_requests;
    Q_UNUSED(session_id)
    return QDBusObjectPath(SESSION_PATH);
}

void FakeLogind::lock_session()
{
    m_bus.send(QDBusMessage::createSignal(SESSION_PATH, QStringLiteral("org.freedesktop.login1.Session"),
                                          QStringLiteral("Lock")));
}

void FakeLogind::prepare_for_sleep(bool going_to_sleep)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << going_to_sleep;
    m_bus.send(signal);
}
