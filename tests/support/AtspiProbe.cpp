// Asks one application's accessible objects on the desktop's accessibility
// bus what they hold, one object path at a time, as any client can without
// walking the tree: by the number in the path, or by paths it kept. Prints
// one line per object that answers: its path, role, name and text; and
// presses (the first action of) every object with a name it is given.
//   tavelo_atspi_probe <application> <first-id> <last-id> [press <name>]...
//   tavelo_atspi_probe <application> paths <path>... [press <name>]...
// Output lines: "<path>\t<role>\t<name>\t<text>", "pressed\t<path>\t<name>".
// Run beside a test, in a process of its own, so the application answers
// from its own event loop.

#include "AtspiReference.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <cstdio>

using Reference = AtspiReference;

namespace {

const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");
const QString PATH_PREFIX = QStringLiteral("/org/a11y/atspi/accessible/");

QDBusMessage call(QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

QString name_of(QDBusConnection &bus, const QString &service, const QString &path)
{
    const QDBusMessage reply = call(bus, service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {ACCESSIBLE, QStringLiteral("Name")});
    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

// The application's bus name, found through the registry as a screen
// reader finds it.
QString find_application(QDBusConnection &bus, const QString &name)
{
    const QDBusMessage children
        = call(bus, QStringLiteral("org.a11y.atspi.Registry"),
               QStringLiteral("/org/a11y/atspi/accessible/root"), ACCESSIBLE, QStringLiteral("GetChildren"));
    QList<Reference> list;
    children.arguments().value(0).value<QDBusArgument>() >> list;
    for (const Reference &application : std::as_const(list)) {
        if (name_of(bus, application.service, application.path.path()) == name)
            return application.service;
    }
    return {};
}

QString one_line(QString text)
{
    return text.replace(u'\n', u' ').replace(u'\t', u' ');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 3) {
        std::fprintf(stderr,
                     "usage: tavelo_atspi_probe <application> <first-id> <last-id> [press <name>]...\n");
        return 2;
    }

    QStringList paths;
    QStringList press;
    qsizetype at = 1;
    if (arguments.at(1) == u"paths") {
        for (at = 2; at < arguments.size() && arguments.at(at) != u"press"; ++at)
            paths << arguments.at(at);
    } else {
        const quint64 first = arguments.at(1).toULongLong();
        const quint64 last = arguments.at(2).toULongLong();
        for (quint64 id = first; id <= last; ++id)
            paths << PATH_PREFIX + QString::number(id);
        at = 3;
    }
    for (; at + 1 < arguments.size(); at += 2) {
        if (arguments.at(at) == u"press")
            press << arguments.at(at + 1);
    }

    QDBusConnection bus = connectToAccessibilityBus();
    if (!bus.isConnected())
        return 2;
    const QString service = find_application(bus, arguments.at(0));
    if (service.isEmpty()) {
        std::fprintf(stderr, "the application is not on the bus\n");
        return 3;
    }

    for (const QString &path : std::as_const(paths)) {
        const QDBusMessage role = call(bus, service, path, ACCESSIBLE, QStringLiteral("GetRoleName"));
        if (role.type() != QDBusMessage::ReplyMessage)
            continue;
        const QString name = name_of(bus, service, path);
        const QDBusMessage text = call(bus, service, path, QStringLiteral("org.a11y.atspi.Text"),
                                       QStringLiteral("GetText"), {0, -1});
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(path), qPrintable(role.arguments().value(0).toString()),
                    qPrintable(one_line(name)), qPrintable(one_line(text.arguments().value(0).toString())));
        if (press.contains(name)) {
            const QDBusMessage done = call(bus, service, path, QStringLiteral("org.a11y.atspi.Action"),
                                           QStringLiteral("DoAction"), {0});
            if (done.type() == QDBusMessage::ReplyMessage && done.arguments().value(0).toBool())
                std::printf("pressed\t%s\t%s\n", qPrintable(path), qPrintable(one_line(name)));
        }
    }
    std::fflush(stdout);
    return 0;
}
