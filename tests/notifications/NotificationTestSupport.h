#pragma once

// The fake notification service of the tests on the private session bus, and
// reading what it recorded.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace NotificationTestSupport {

inline bool nameOnBus(const QString &name)
{
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
    return owned.isValid() && owned.value();
}

// Starts tavelo_fake_notifications (or the fake portal) and waits for its name.
inline bool startFake(QProcess &process, const QString &program, const QStringList &arguments,
                      const QString &name)
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    for (int i = 0; i < 200 && !nameOnBus(name); ++i)
        QTest::qWait(25);
    return nameOnBus(name);
}

inline QJsonArray jsonCall(const QString &service, const QString &path, const QString &interface,
                           const QString &method)
{
    QDBusInterface control(service, path, interface);
    const QDBusReply<QString> reply = control.call(method);
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

} // namespace NotificationTestSupport
