// Walks the desktop's accessibility tree as a screen reader does: from the
// AT-SPI registry on the accessibility bus (found through the session bus)
// down every application's objects, and prints one line per object: its
// depth, role name and name. Run beside a test, in a process of its own,
// so the application answers from its own event loop.
//   tavelo_atspi_walk [max-objects]

#include "AtspiReference.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <cstdio>

using Reference = AtspiReference;

namespace {

const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");
int s_left = 5000;

QDBusMessage call(QDBusConnection &bus, const Reference &node, const QString &method)
{
    return bus.call(QDBusMessage::createMethodCall(node.service, node.path.path(), ACCESSIBLE, method),
                    QDBus::Block, 5000);
}

void walk(QDBusConnection &bus, const Reference &node, int depth)
{
    if (--s_left < 0 || depth > 60)
        return;
    const QDBusMessage role = call(bus, node, QStringLiteral("GetRoleName"));
    const QDBusMessage name
        = bus.call(QDBusMessage::createMethodCall(node.service, node.path.path(),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"))
                       << ACCESSIBLE << QStringLiteral("Name"),
                   QDBus::Block, 5000);
    const QString roleName = role.arguments().value(0).toString();
    const QString shownName = name.arguments().value(0).value<QDBusVariant>().variant().toString();
    std::printf("%d\t%s\t%s\n", depth, qPrintable(roleName),
                qPrintable(QString(shownName).replace(u'\n', u' ')));
    const QDBusMessage children = call(bus, node, QStringLiteral("GetChildren"));
    if (children.type() != QDBusMessage::ReplyMessage)
        return;
    QList<Reference> list;
    children.arguments().value(0).value<QDBusArgument>() >> list;
    for (const Reference &child : std::as_const(list))
        walk(bus, child, depth + 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    if (argc > 1)
        s_left = QString::fromLocal8Bit(argv[1]).toInt();
    QDBusConnection bus = connectToAccessibilityBus();
    if (!bus.isConnected())
        return 2;
    walk(bus, {QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath("/org/a11y/atspi/accessible/root")},
         0);
    return 0;
}
