#pragma once

// An object on the desktop's accessibility bus as AT-SPI names it: the bus
// name of its application and its object path, marshalled as "(so)". Shared
// by the test clients that ask the bus as a screen reader does.

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QMetaType>
#include <QString>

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
