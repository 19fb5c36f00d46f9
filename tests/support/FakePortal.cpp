// A stand-in for the desktop portal, run on a test's private session bus:
// its Settings service (Read for the colour scheme, SettingChanged when told
// to), Background (records RequestBackground) and Notification (records
// AddNotification, refuses the fields it is told to refuse, emits
// ActionInvoked when told to) and Inhibit (records each inhibition while its
// request lives, answers late or refuses when told to), all driven through
// its control object.
//   tavelo_fake_portal <initial value>   (a number, or "none" for no answer)

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

class Settings final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit Settings(QObject *portal)
        : QDBusAbstractAdaptor(portal)
    {
        setAutoRelaySignals(true);
    }

    QVariant value;
    bool answer = true;
    int reads = 0;

public slots:
    // The portal wraps the value in a variant inside the variant it returns.
    QDBusVariant Read(const QString &ns, const QString &key, const QDBusMessage &message)
    {
        ++reads;
        if (!answer || ns != u"org.freedesktop.appearance" || key != u"color-scheme") {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            return QDBusVariant();
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }

signals:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

// Records RequestBackground calls for the control object to report.
class Background final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Background")

public:
    explicit Background(QObject *portal)
        : QDBusAbstractAdaptor(portal)
    {
    }
    QStringList requests;

public slots:
    QDBusObjectPath RequestBackground(const QString &parentWindow, const QVariantMap &options)
    {
        QStringList parts {QStringLiteral("parent=") + parentWindow};
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            const QVariant value = it.value();
            parts << it.key() + u'='
                    + (value.typeId() == QMetaType::QStringList ? value.toStringList().join(u' ')
                                                                : value.toString());
        }
        parts.sort();
        requests << parts.join(u';');
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
    }
};

// Records AddNotification; refuses a notification that carries any of the
// `refused` fields ("*" refuses every notification).
class Notification final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Notification")

public:
    explicit Notification(QObject *portal)
        : QDBusAbstractAdaptor(portal)
    {
        setAutoRelaySignals(true);
    }
    QStringList refused;
    QJsonArray calls;

public slots:
    void AddNotification(const QString &id, const QVariantMap &fields, const QDBusMessage &message)
    {
        QJsonObject call {{QStringLiteral("id"), id}};
        QStringList keys = fields.keys();
        keys.sort();
        call.insert(QStringLiteral("keys"), QJsonArray::fromStringList(keys));
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key() == u"icon") {
                const QDBusArgument argument = it.value().value<QDBusArgument>();
                QString kind;
                QDBusVariant bytes;
                argument.beginStructure();
                argument >> kind >> bytes;
                argument.endStructure();
                call.insert(QStringLiteral("icon-kind"), kind);
                call.insert(QStringLiteral("icon-png"),
                            QString::fromLatin1(bytes.variant().toByteArray().toBase64()));
            } else if (it.key() == u"sound" && it.value().canConvert<QDBusArgument>()) {
                // ("file", <h>): the kind, and whether a readable file came with it.
                const QDBusArgument argument = it.value().value<QDBusArgument>();
                QString kind;
                QDBusVariant handle;
                argument.beginStructure();
                argument >> kind >> handle;
                argument.endStructure();
                const QDBusUnixFileDescriptor fd = handle.variant().value<QDBusUnixFileDescriptor>();
                call.insert(QStringLiteral("sound-kind"), kind);
                call.insert(QStringLiteral("sound-fd-valid"), fd.isValid());
            } else if (it.value().typeId() == QMetaType::QStringList) {
                call.insert(it.key(), QJsonArray::fromStringList(it.value().toStringList()));
            } else {
                call.insert(it.key(), it.value().toString());
            }
        }
        bool refuse = refused.contains(QStringLiteral("*"));
        for (const QString &key : std::as_const(keys))
            refuse = refuse || refused.contains(key);
        call.insert(QStringLiteral("refused"), refuse);
        calls.append(call);
        if (refuse) {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.InvalidArgument"),
                                         QStringLiteral("refused by the test")));
        }
    }

signals:
    void ActionInvoked(const QString &id, const QString &action, const QVariantList &parameter);
};

// The request an Inhibit hands out: closing it ends the inhibition.
class InhibitRequest final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    InhibitRequest(QObject *request, std::function<void()> closed)
        : QDBusAbstractAdaptor(request)
        , m_closed(std::move(closed))
    {
    }

public slots:
    void Close() { m_closed(); }

private:
    std::function<void()> m_closed;
};

// Records each Inhibit as "flags=...;reason=...;window=..." while its
// request lives, under the path the real portal gives it (the caller's
// unique name and its handle_token).
class InhibitPortal final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit InhibitPortal(QObject *portal)
        : QDBusAbstractAdaptor(portal)
    {
    }
    QMap<QString, QString> live;
    // Answers kept back until the control object lets them go.
    bool late = false;
    QList<QDBusMessage> withheld;
    // Answers, then ends the request at once with a failed Response, as the
    // portal does when its backend fails.
    bool refuse = false;

public slots:
    QDBusObjectPath Inhibit(const QString &window, uint flags, const QVariantMap &options,
                            const QDBusMessage &message)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QString token = options.value(QStringLiteral("handle_token")).toString();
        if (token.isEmpty())
            token = QStringLiteral("fake") + QString::number(++m_tokens);
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/")
            + message.service().mid(1).replace(u'.', u'_') + u'/' + token;
        message.setDelayedReply(true);
        const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
        if (refuse) {
            bus.send(reply);
            QDBusMessage response = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << 2u << QVariantMap();
            bus.send(response);
            return QDBusObjectPath();
        }
        live.insert(
            path,
            QStringLiteral("flags=%1;reason=%2;window=%3")
                .arg(QString::number(flags), options.value(QStringLiteral("reason")).toString(), window));
        auto *request = new QObject(this);
        new InhibitRequest(request, [this, path, request] {
            live.remove(path);
            // Not from inside the call: the toolkit holds its object tree while a call is delivered.
            QTimer::singleShot(0, request, [path, request] {
                QDBusConnection::sessionBus().unregisterObject(path);
                request->deleteLater();
            });
        });
        bus.registerObject(path, request, QDBusConnection::ExportAdaptors);
        if (late)
            withheld << reply;
        else
            bus.send(reply);
        return QDBusObjectPath();
    }

private:
    quint64 m_tokens = 0;
};

class Control final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tavelo.FakePortal")

public:
    Control(Settings *settings, Background *background, Notification *notification, InhibitPortal *inhibit)
        : m_settings(settings)
        , m_background(background)
        , m_notification(notification)
        , m_inhibit(inhibit)
    {
    }

public slots:
    // Stores a number as the answer of Read and announces it.
    void SetValue(uint value)
    {
        m_settings->value = value;
        emit m_settings->SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                                        QStringLiteral("color-scheme"), QDBusVariant(value));
    }
    // Stores a number as the answer of Read without announcing it.
    void SetStored(uint value) { m_settings->value = value; }
    // Announces any setting with a text value.
    void Emit(const QString &ns, const QString &key, const QString &value)
    {
        emit m_settings->SettingChanged(ns, key, QDBusVariant(value));
    }
    int Reads() { return m_settings->reads; }
    // Every RequestBackground so far, its arguments as sorted "key=value;..." texts.
    QStringList BackgroundRequests() { return m_background->requests; }
    // Fields whose presence makes AddNotification fail ("*": every call).
    void RefuseFields(const QStringList &fields) { m_notification->refused = fields; }
    // Stops answering anything for that long, as a stuck portal does, right
    // after this call has been answered.
    void Hang(uint milliseconds)
    {
        QTimer::singleShot(0, this, [milliseconds] { QThread::msleep(milliseconds); });
    }
    // Every AddNotification so far, as a JSON array of objects.
    QString Notifications()
    {
        return QString::fromUtf8(QJsonDocument(m_notification->calls).toJson(QJsonDocument::Compact));
    }
    void InvokeNotification(const QString &id, const QString &action)
    {
        emit m_notification->ActionInvoked(id, action, QVariantList());
    }
    // The inhibitions whose requests are open, as "flags=...;reason=...;window=...".
    QStringList Inhibitions() { return m_inhibit->live.values(); }
    // While late, Inhibit takes the inhibition at once and answers only
    // when AnswerWithheld is called.
    void AnswerLate(bool late) { m_inhibit->late = late; }
    void AnswerWithheld()
    {
        for (const QDBusMessage &reply : std::as_const(m_inhibit->withheld))
            QDBusConnection::sessionBus().send(reply);
        m_inhibit->withheld.clear();
    }
    void RefuseInhibit(bool refuse) { m_inhibit->refuse = refuse; }

private:
    Settings *m_settings;
    Background *m_background;
    Notification *m_notification;
    InhibitPortal *m_inhibit;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QObject portal;
    auto *settingsAdaptor = new Settings(&portal);
    Settings &settings = *settingsAdaptor;
    auto *background = new Background(&portal);
    const QString initial = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("0");
    settings.answer = initial != u"none";
    settings.value = initial.toUInt();
    auto *notification = new Notification(&portal);
    auto *inhibit = new InhibitPortal(&portal);
    Control control(&settings, background, notification, inhibit);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAdaptors)
        || !bus.registerObject(QStringLiteral("/io/github/tavelo/FakePortal"), &control,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "FakePortal.moc"
