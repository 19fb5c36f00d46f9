// A stand-in for the desktop portal's settings service, run on a test's
// private session bus. It answers Read for the colour scheme and emits
// SettingChanged when told to through its control object.
//   tavelo_fake_portal <initial value>   (a number, or "none" for no answer)

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdio>

class Settings final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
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

class Control final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.tavelo.FakePortal")

public:
    explicit Control(Settings *settings)
        : m_settings(settings)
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

private:
    Settings *m_settings;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings settings;
    const QString initial = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("0");
    settings.answer = initial != u"none";
    settings.value = initial.toUInt();
    Control control(&settings);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerObject(QStringLiteral("/io/github/tavelo/FakePortal"), &control,
                               QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    return app.exec();
}

#include "FakePortal.moc"
