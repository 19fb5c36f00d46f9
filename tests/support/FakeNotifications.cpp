// A stand-in for the desktop's notification service
// (org.freedesktop.Notifications), run on a test's private session bus. It
// records Notify and CloseNotification, answers GetCapabilities, and emits
// ActionInvoked and NotificationClosed when told to through its control
// object (/io/github/tavelo/FakeNotifications), which can also make it hang.
// With --replace it takes the name over from the one running, as a new
// desktop's daemon does; one that loses its name ends.
//   tavelo_fake_notifications [--replace] [capability...]

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QTimer>
#include <cstdio>

class Notifications final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Notifications(QObject *service)
        : QDBusAbstractAdaptor(service)
    {
        setAutoRelaySignals(true);
    }

    QStringList capabilities {QStringLiteral("actions"), QStringLiteral("body")};
    QJsonArray sent;
    QJsonArray closed;
    uint lastId = 0;
    // For the next Notify only: "closed", or the key of an action invoked.
    QString signalBeforeAnswer;

public slots:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout)
    {
        QJsonObject hintsRecord;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) {
            // JSON has no byte: bytes are recorded as numbers.
            hintsRecord.insert(it.key(),
                               it.value().typeId() == QMetaType::UChar
                                   ? QJsonValue(int(it.value().value<uchar>()))
                                   : QJsonValue::fromVariant(it.value()));
            hintsRecord.insert(it.key() + QStringLiteral("@type"),
                               QString::fromLatin1(it.value().typeName()));
        }
        const uint id = ++lastId;
        // Signalled before the answer leaves, as a daemon that closes at once
        // (do not disturb) may: the program then hears of the id first.
        if (signalBeforeAnswer == QLatin1String("closed"))
            emit NotificationClosed(id, 2);
        else if (!signalBeforeAnswer.isEmpty())
            emit ActionInvoked(id, signalBeforeAnswer);
        signalBeforeAnswer.clear();
        sent.append(QJsonObject {
            {QStringLiteral("id"), int(id)},
            {QStringLiteral("app_name"), app_name},
            {QStringLiteral("replaces_id"), int(replaces_id)},
            {QStringLiteral("app_icon"), app_icon},
            {QStringLiteral("summary"), summary},
            {QStringLiteral("body"), body},
            {QStringLiteral("actions"), QJsonArray::fromStringList(actions)},
            {QStringLiteral("hints"), hintsRecord},
            {QStringLiteral("expire_timeout"), expire_timeout},
        });
        return id;
    }
    void CloseNotification(uint id) { closed.append(int(id)); }
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version)
    {
        vendor = QStringLiteral("Tavelo tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("fake-notifications");
    }

signals:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);
};

class Control final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tavelo.FakeNotifications")

public:
    explicit Control(Notifications *notifications)
        : m_notifications(notifications)
    {
    }

public slots:
    // Every Notify so far, as a JSON array of objects.
    QString Sent()
    {
        return QString::fromUtf8(QJsonDocument(m_notifications->sent).toJson(QJsonDocument::Compact));
    }
    // The ids of every CloseNotification so far, as a JSON array.
    QString Closed()
    {
        return QString::fromUtf8(QJsonDocument(m_notifications->closed).toJson(QJsonDocument::Compact));
    }
    void SetCapabilities(const QStringList &capabilities) { m_notifications->capabilities = capabilities; }
    void Invoke(uint id, const QString &key) { emit m_notifications->ActionInvoked(id, key); }
    void Close(uint id, uint reason) { emit m_notifications->NotificationClosed(id, reason); }
    void SignalBeforeAnswer(const QString &kind) { m_notifications->signalBeforeAnswer = kind; }
    // Stops answering anything for that long, as a stuck daemon does, right
    // after this call has been answered; calls that came meanwhile are
    // answered afterwards.
    void Hang(uint milliseconds)
    {
        QTimer::singleShot(0, this, [milliseconds] { QThread::msleep(milliseconds); });
    }

private:
    Notifications *m_notifications;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QObject service;
    auto *notifications = new Notifications(&service);
    QStringList arguments = app.arguments().mid(1);
    const bool replace = arguments.removeAll(QStringLiteral("--replace")) > 0;
    if (!arguments.isEmpty())
        notifications->capabilities = arguments;
    Control control(notifications);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.freedesktop.Notifications");
    const bool exported = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                             QDBusConnection::ExportAdaptors)
        && bus.registerObject(QStringLiteral("/io/github/tavelo/FakeNotifications"), &control,
                              QDBusConnection::ExportAllSlots);
    // Replaced, this daemon has nothing left to do.
    QDBusServiceWatcher owner(name, bus, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&owner, &QDBusServiceWatcher::serviceOwnerChanged, &app,
                     [&bus](const QString &, const QString &, const QString &new_owner) {
                         if (new_owner != bus.baseService())
                             QCoreApplication::quit();
                     });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered
        = bus.interface()->registerService(name,
                                           replace ? QDBusConnectionInterface::ReplaceExistingService
                                                   : QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::AllowReplacement);
    if (!exported || !registered.isValid()
        || registered.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "fake notifications: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "FakeNotifications.moc"
