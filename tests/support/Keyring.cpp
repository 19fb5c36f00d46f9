#include "Keyring.h"

#include "proxy/CredentialStore.h"

#include <QCoreApplication>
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

std::optional<QString> Keyring::read(const QString &key)
{
    bool answered = false;
    std::optional<QString> password;
    CredentialStore::read_password(key, QCoreApplication::instance(),
                                   [&](const std::optional<QString> &value) {
                                       password = value;
                                       answered = true;
                                   });
    if (!QTest::qWaitFor([&answered] { return answered; }, 20000))
        qFatal("the credential store did not answer");
    return password;
}
