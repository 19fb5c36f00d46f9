#pragma once

// An object on the desktop's accessibility bus as AT-SPI names it: the bus
// name of its application and its object path, marshalled as "(so)"; and the
// way onto that bus. Shared by the test clients that ask the bus as a screen
// reader does.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>
#include <cstdio>

struct AtspiReference
{
    QString service;
    QDBusObjectPath path;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const AtspiReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(AtspiReference)

// The accessibility bus the session bus names, as a screen reader finds it;
// a connection that is not connected (and a line on standard error) when
// there is none.
inline QDBusConnection connectToAccessibilityBus()
{
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (address.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(address.errorMessage()));
        return QDBusConnection(QStringLiteral("a11y"));
    }
    QDBusConnection bus
        = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("a11y"));
    if (!bus.isConnected())
        std::fprintf(stderr, "cannot reach the accessibility bus\n");
    return bus;
}
