#include "FakeScreenSaver.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

QString path_of(const QString &name)
{
    return u'/' + QString(name).replace(u'.', u'/');
}

const QString FREEDESKTOP_NAME = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

FakeScreenSaver::FakeScreenSaver(const QString &name)
    : m_name(name)
    , m_connection(QStringLiteral("tavelo-fake-") + name)
    , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection))
{
}

FakeScreenSaver::~FakeScreenSaver()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterService(m_name);
        m_bus.unregisterObject(path_of(m_name));
    }
    QDBusConnection::disconnectFromBus(m_connection);
}

bool FakeScreenSaver::start()
{
    if (!m_bus.isConnected())
        return false;
    // GNOME's own name offers no inhibitions: its shell takes them under the freedesktop one.
    if (m_name == FREEDESKTOP_NAME
        && !m_bus.registerObject(path_of(m_name), this, QDBusConnection::ExportScriptableSlots))
        return false;
    return m_bus.registerService(m_name);
}

void FakeScreenSaver::set_active(bool active)
{
    m_active = active;
    QDBusMessage signal
        = QDBusMessage::createSignal(path_of(m_name), m_name, QStringLiteral("ActiveChanged"));
    signal << active;
    m_bus.send(signal);
}

QStringList FakeScreenSaver::inhibitions() const
{
    return m_inhibitions.values();
}

void FakeScreenSaver::answer_withheld()
{
    for (const QDBusMessage &reply : std::as_const(m_withheld))
        m_bus.send(reply);
    m_withheld.clear();
}

uint FakeScreenSaver::Inhibit(const QString &application_name, const QString &reason_for_inhibit,
                              const QDBusMessage &message)
{
    const uint cookie = m_next_cookie++;
    m_inhibitions.insert(cookie, application_name + QStringLiteral(": ") + reason_for_inhibit);
    if (m_answer_late) {
        message.setDelayedReply(true);
        m_withheld.append(message.createReply(cookie));
    }
    return cookie;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    m_inhibitions.remove(cookie);
}
