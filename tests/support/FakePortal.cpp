// A stand-in for the desktop portal's settings service, run on a test's
// private session bus. It answers Read for the colour scheme and emits
// SettingChanged when told to through its control object.
//   tavelo_fake_portal <initial value>   (a number, or "none" for no answer)

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <cstdio>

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

class Control final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tavelo.FakePortal")

public:
    Control(Settings *settings, Background *background)
        : m_settings(settings)
        , m_background(background)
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

private:
    Settings *m_settings;
    Background *m_background;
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
    Control control(&settings, background);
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
