#pragma once

// A stand-in for logind on a test's private system bus: owns
// org.freedesktop.login1 on a connection of its own, names one session to
// whoever asks for "auto", and sends that session's signals when told to.

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>

class FakeLogind final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    static const QString SESSION_PATH;

    FakeLogind();
    ~FakeLogind() override;

    // On the bus under logind's name; false when the test has no system bus.
    bool start();
    // The session's Lock signal, as logind sends it when the desktop locks.
    void lock_session();
    // The manager's PrepareForSleep: true before a suspend, false after it.
    void prepare_for_sleep(bool going_to_sleep);

    int session_requests = 0;

public slots:
    QDBusObjectPath GetSession(const QString &session_id);

private:
    QDBusConnection m_bus;
};
