#include "Keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

Keyring::~Keyring()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool Keyring::start()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_process.waitForStarted()) {
        qWarning("gnome-keyring-daemon is missing: run scripts/bootstrap");
        return false;
    }
    m_process.write("test-keyring-password");
    m_process.closeWriteChannel();
    return QTest::qWaitFor(
        [] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.secrets"));
        },
        20000);
}
