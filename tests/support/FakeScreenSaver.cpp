#include "FakeScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

QString path_of(const QString &name)
{
    return u'/' + QString(name).replace(u'.', u'/');
}

} // namespace

FakeScreenSaver::FakeScreenSaver(const QString &name)
    : m_name(name)
    , m_connection(QStringLiteral("tavelo-fake-") + name)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection))
{
}

FakeScreenSaver::~FakeScreenSaver()
{
    if (m_bus.isConnected())
        m_bus.unregisterService(m_name);
    QDBusConnection::disconnectFromBus(m_connection);
}

bool FakeScreenSaver::start()
{
    return m_bus.isConnected() && m_bus.registerService(m_name);
}

void FakeScreenSaver::set_active(bool active)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(path_of(m_name), m_name, QStringLiteral("ActiveChanged"));
    signal << active;
    m_bus.send(signal);
}
