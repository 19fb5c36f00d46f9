#pragma once

// A stand-in for the desktop's screen saver on a test's private session bus:
// owns one of the screen saver names on a connection of its own, sends
// ActiveChanged when told to and, under the freedesktop name, takes and
// gives back inhibitions (Inhibit, UnInhibit) that the test can read.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class FakeScreenSaver final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeScreenSaver)
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    // "org.freedesktop.ScreenSaver" (KDE and others) or "org.gnome.ScreenSaver".
    explicit FakeScreenSaver(const QString &name = QStringLiteral("org.freedesktop.ScreenSaver"));
    ~FakeScreenSaver() override;

    bool start();
    void set_active(bool active);

    // The inhibitions held now, as "application: reason", in cookie order.
    QStringList inhibitions() const;
    // While late, an Inhibit is recorded at once and answered only when
    // answer_withheld is called, as a busy screen saver would.
    void set_answer_late(bool late) { m_answer_late = late; }
    void answer_withheld();

public slots:
    Q_SCRIPTABLE bool GetActive() const { return m_active; }
    Q_SCRIPTABLE uint Inhibit(const QString &application_name, const QString &reason_for_inhibit,
                              const QDBusMessage &message);
    Q_SCRIPTABLE void UnInhibit(uint cookie);

private:
    QString m_name;
    QString m_connection;
    QDBusConnection m_bus;
    bool m_active = false;
    bool m_answer_late = false;
    uint m_next_cookie = 7001;
    QMap<uint, QString> m_inhibitions;
    QList<QDBusMessage> m_withheld;
};
