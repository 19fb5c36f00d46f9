#pragma once

// The fake notification service of the tests on the private session bus, and
// reading what it recorded.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include "WebEngineTest.h"

namespace NotificationTestSupport {

// Watches the event loop while it lives: the longest time between two turns
// of a short timer, which a blocking call on the GUI thread would stretch.
class LoopWatch final
{
public:
    LoopWatch()
    {
        m_ticker.setInterval(20);
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            m_longestGap = qMax(m_longestGap, m_clock.elapsed() - m_lastTick);
            m_lastTick = m_clock.elapsed();
        });
        m_clock.start();
        m_ticker.start();
    }
    qint64 longestGap()
    {
        m_ticker.stop();
        return m_longestGap;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longestGap = 0;
};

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

// The desktop's accessibility bus, as a screen reader's session has it:
// at-spi-bus-launcher on the private session bus. False where it is not
// installed or does not come up.
inline bool startAccessibilityBus(QProcess &process)
{
    const QString launcher = QStandardPaths::findExecutable(
        QStringLiteral("at-spi-bus-launcher"),
        {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
    if (launcher.isEmpty()) {
        qWarning("at-spi-bus-launcher is not installed");
        return false;
    }
    return startFake(process, launcher, {QStringLiteral("--launch-immediately")},
                     QStringLiteral("org.a11y.Bus"));
}

inline QJsonArray jsonCall(const QString &service, const QString &path, const QString &interface,
                           const QString &method)
{
    QDBusInterface control(service, path, interface);
    const QDBusReply<QString> reply = control.call(method);
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

// The control object of the fake freedesktop notification service, which
// the tests drive (Invoke, Close, Hang) and read (Sent, Closed).
inline QDBusInterface fakeNotificationsControl()
{
    return QDBusInterface(QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/io/github/tavelo/FakeNotifications"),
                          QStringLiteral("io.github.tavelo.FakeNotifications"));
}

// What the fake freedesktop notification service was sent, oldest first.
inline QJsonArray sentNotifications()
{
    return jsonCall(QStringLiteral("org.freedesktop.Notifications"),
                    QStringLiteral("/io/github/tavelo/FakeNotifications"),
                    QStringLiteral("io.github.tavelo.FakeNotifications"), QStringLiteral("Sent"));
}

// A text as a JSON literal for a page script.
inline QString jsonText(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// The fake client in `page` raises a web notification.
inline void raiseNotification(QWebEnginePage *page, const QString &title, const QString &body,
                              const QString &tag, const QString &icon = QStringLiteral("/avatar.png"))
{
    WebEngineTest::js(page,
                      QStringLiteral("window.fixtureNotify(%1, %2, %3, %4); true")
                          .arg(jsonText(title), jsonText(body), jsonText(tag), jsonText(icon)));
}

// `field` of every event of this type the fake client recorded.
inline QStringList pageEvents(QWebEnginePage *page, const QString &type, const QString &field)
{
    const QVariant events = WebEngineTest::js(page,
                                              QStringLiteral("JSON.stringify(window.__fixture.events.filter("
                                                             "function (e) { return e.type === '%1'; }))")
                                                  .arg(type));
    QStringList values;
    for (const QJsonValue &event : QJsonDocument::fromJson(events.toString().toUtf8()).array())
        values << event.toObject().value(field).toString();
    return values;
}

} // namespace NotificationTestSupport
