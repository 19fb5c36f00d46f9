/*
 * Checks how the monitor reads and follows the desktop's colour scheme, with a helper process that
 * answers on the session bus as the portal. A test starts that process with a first value, builds
 * a monitor, then drives the portal through blocking bus calls. The monitor's change signals come
 * in through the event loop, so spies count them and the checks wait for them. The style hints and
 * the portal's bus name outlive a single test, so both are cleared after each one.
 */
#include "TestMain.h"

#include "compat/StyleHints.h"
#include "theme/SystemThemeMonitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

using compat::ColorScheme;
Q_DECLARE_METATYPE(compat::ColorScheme)

// Runs on a private session bus with a fake portal beside it.
class TestSystemThemeMonitor : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QProcess> m_portal;

    // Returns once the portal owns its name on the bus. A started process is not enough: a monitor
    // that reads before the name is there would find no portal.
    void startPortal(const QString &initial)
    {
        m_portal = std::make_unique<QProcess>();
        m_portal->setProcessChannelMode(QProcess::ForwardedChannels);
        m_portal->start(QStringLiteral(TAVELO_FAKE_PORTAL), {initial});
        QVERIFY(m_portal->waitForStarted());
        QTRY_VERIFY(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(SystemThemeMonitor::SERVICE));
    }

    // Blocks until the reply is in, then gives its first argument; a reply without arguments gives
    // an invalid QVariant. The arguments keep their C++ type on the bus, so 2u goes out as an
    // unsigned integer.
    static QVariant control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            SystemThemeMonitor::SERVICE, QStringLiteral("/io/github/tavelo/FakePortal"),
            QStringLiteral("io.github.tavelo.FakePortal"), method);
        call.setArguments(arguments);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        return reply.arguments().value(0);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<compat::ColorScheme>();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // Runs after each data row too. The bus may drop a killed process's name a little after the
    // process has ended, so the last wait keeps the next row, which may want no portal, from
    // finding this one.
    void cleanup()
    {
        compat::StyleHints::instance()->unsetColorScheme();
        if (m_portal) {
            m_portal->kill();
            m_portal->waitForFinished();
            m_portal.reset();
        }
        QTRY_VERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(SystemThemeMonitor::SERVICE));
    }

    // A null portal text starts no portal at all. A 1 or 2 from the portal beats the hints; 0, 7
    // or an error reply leaves the choice to them.
    void theFirstReadAsksThePortalFirst_data()
    {
        QTest::addColumn<QString>("portal");
        QTest::addColumn<ColorScheme>("hints");
        QTest::addColumn<ColorScheme>("expected");
        QTest::newRow("dark portal, light hints")
            << QStringLiteral("1") << ColorScheme::Light << ColorScheme::Dark;
        QTest::newRow("light portal, dark hints")
            << QStringLiteral("2") << ColorScheme::Dark << ColorScheme::Light;
        QTest::newRow("no preference, dark hints")
            << QStringLiteral("0") << ColorScheme::Dark << ColorScheme::Dark;
        QTest::newRow("odd value, light hints")
            << QStringLiteral("7") << ColorScheme::Light << ColorScheme::Light;
        QTest::newRow("error reply, dark hints")
            << QStringLiteral("none") << ColorScheme::Dark << ColorScheme::Dark;
        QTest::newRow("no portal, dark hints") << QString() << ColorScheme::Dark << ColorScheme::Dark;
        QTest::newRow("no portal, unknown hints")
            << QString() << ColorScheme::Unknown << ColorScheme::Unknown;
    }

    void theFirstReadAsksThePortalFirst()
    {
        QFETCH(QString, portal);
        QFETCH(ColorScheme, hints);
        QFETCH(ColorScheme, expected);
        if (!portal.isNull())
            startPortal(portal);
        // Where portal and hints disagree, as with "1" and Light, a result of Dark can only have
        // come from the portal.
        compat::StyleHints::instance()->setColorScheme(hints);
        SystemThemeMonitor monitor;
        QCOMPARE(monitor.get_current_color_scheme(), expected);
        // Reading the scheme must not switch the watching on.
        QVERIFY(!monitor.enabled());
    }

    void portalChangesAreReportedOnce()
    {
        startPortal(QStringLiteral("2"));
        SystemThemeMonitor monitor;
        QSignalSpy changes(&monitor, &SystemThemeMonitor::color_scheme_changed);
        monitor.setEnabled(true);
        // Enabling twice must not connect twice, or the one change below would be counted as two.
        monitor.setEnabled(true);
        QVERIFY(monitor.enabled());
        QVERIFY(monitor.isPortalMonitoring());
        QVERIFY(!monitor.isStyleHintsMonitoring());

        // Another key of the same namespace, and the value already known.
        control(QStringLiteral("Emit"),
                {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                 QStringLiteral("1")});
        control(QStringLiteral("SetValue"), {2u});
        control(QStringLiteral("SetValue"), {1u});
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().value<ColorScheme>(), ColorScheme::Dark);
        QCOMPARE(monitor.get_current_color_scheme(), ColorScheme::Dark);
        // The portal's signals arrive in the order it sent them: once the
        // change after them is here, none of the three above made a second.
        control(QStringLiteral("SetValue"), {2u});
        QTRY_COMPARE(changes.size(), 2);
        QCOMPARE(changes.at(1).first().value<ColorScheme>(), ColorScheme::Light);

        // The style hints are not listened to while the portal is; they
        // announce a change at once, in the call.
        QSignalSpy hintChanges(compat::StyleHints::instance(), &compat::StyleHints::colorSchemeChanged);
        compat::StyleHints::instance()->setColorScheme(ColorScheme::Dark);
        QCOMPARE(hintChanges.size(), 1);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(monitor.get_current_color_scheme(), ColorScheme::Light);
    }

    // The signal carries the text "dark", which maps to no scheme, so the monitor has to ask the
    // portal again. The stored 1 then gives Dark, with one change and exactly one more read. The
    // count is taken after enabling, so reads made while starting to watch are left out.
    void aValueThatIsNoNumberIsReadAgain()
    {
        startPortal(QStringLiteral("2"));
        SystemThemeMonitor monitor;
        QSignalSpy changes(&monitor, &SystemThemeMonitor::color_scheme_changed);
        monitor.setEnabled(true);
        const int readsBefore = control(QStringLiteral("Reads")).toInt();
        control(QStringLiteral("SetStored"), {1u});
        control(QStringLiteral("Emit"),
                {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                 QStringLiteral("dark")});
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().value<ColorScheme>(), ColorScheme::Dark);
        QCOMPARE(control(QStringLiteral("Reads")).toInt(), readsBefore + 1);
    }

    void changesWhileDisabledAreNotNoticed()
    {
        startPortal(QStringLiteral("2"));
        SystemThemeMonitor monitor;
        QSignalSpy changes(&monitor, &SystemThemeMonitor::color_scheme_changed);
        monitor.setEnabled(true);
        monitor.setEnabled(false);
        monitor.setEnabled(false);
        QVERIFY(!monitor.isPortalMonitoring());
        // A monitor that listens hears the same signal: once it has, the
        // disabled one has been handed it too.
        SystemThemeMonitor witness;
        QSignalSpy witnessed(&witness, &SystemThemeMonitor::color_scheme_changed);
        witness.setEnabled(true);
        control(QStringLiteral("SetValue"), {1u});
        QTRY_COMPARE(witnessed.size(), 1);
        QVERIFY(changes.isEmpty());
        // Enabling again keeps the Light known from before, although the portal was set to 1
        // meanwhile. Sending 1 once more is therefore still news to this monitor, and its first
        // change.
        monitor.setEnabled(true);
        QCOMPARE(monitor.get_current_color_scheme(), ColorScheme::Light);
        control(QStringLiteral("SetValue"), {1u});
        QTRY_COMPARE(changes.size(), 1);
    }

    void mappingUnwrapsNestedVariants_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColorScheme>("expected");
        QTest::newRow("plain 1") << QVariant(1u) << ColorScheme::Dark;
        QTest::newRow("wrapped 2") << QVariant::fromValue(QDBusVariant(2u)) << ColorScheme::Light;
        // Unwrapping goes on through both layers: the 1 inside gives Dark.
        QTest::newRow("wrapped twice 1")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))) << ColorScheme::Dark;
        QTest::newRow("0") << QVariant(0u) << ColorScheme::Unknown;
        QTest::newRow("3") << QVariant(3u) << ColorScheme::Unknown;
        QTest::newRow("text") << QVariant(QStringLiteral("dark")) << ColorScheme::Unknown;
    }

    // Maps the value alone, without a monitor or a portal. Here 0 stays Unknown, while a first
    // read that gets 0 goes on to the hints.
    void mappingUnwrapsNestedVariants()
    {
        QFETCH(QVariant, value);
        QFETCH(ColorScheme, expected);
        QCOMPARE(SystemThemeMonitor::mapPortalValue(value), expected);
    }
};

TAVELO_TEST_MAIN(TestSystemThemeMonitor)
#include "TestSystemThemeMonitor.moc"
