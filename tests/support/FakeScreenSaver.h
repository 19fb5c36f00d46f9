#pragma once

// A stand-in for the desktop's screen saver on a test's private session bus:
// owns one of the screen saver names on a connection of its own and sends
// ActiveChanged when told to.

#include <QDBusConnection>
#include <QString>

class FakeScreenSaver final
{
public:
    // "org.freedesktop.ScreenSaver" (KDE and others) or "org.gnome.ScreenSaver".
    explicit FakeScreenSaver(const QString &name = QStringLiteral("org.freedesktop.ScreenSaver"));
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver &) = delete;
    FakeScreenSaver &operator=(const FakeScreenSaver &) = delete;

    bool start();
    void set_active(bool active);

private:
    QString m_name;
    QString m_connection;
    QDBusConnection m_bus;
};
