// A stand-in for the desktop's tray on a test's private session bus: owns
// org.kde.StatusNotifierWatcher with a host registered, as KDE Plasma or
// GNOME's AppIndicator extension do, and prints each item (tray icon) that
// registers, one "item <bus name>" line each. A process of its own: the
// toolkit asks the watcher synchronously, which a watcher in the asking
// process could not answer.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

class Watcher final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
    Q_PROPERTY(int ProtocolVersion READ protocol_version)

public:
    QStringList items() const { return m_items; }
    bool host_registered() const { return true; }
    int protocol_version() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString &service)
    {
        // An item names its bus name, or only its path on the caller's.
        const QString item = service.startsWith(u'/') ? message().service() + service : service;
        m_items.append(item);
        std::printf("item %s\n", qPrintable(item));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(item);
    }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    QStringList m_items;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Watcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
        return 1;
    return app.exec();
}

#include "FakeTray.moc"
