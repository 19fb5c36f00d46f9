#include "FakeScreenSaver.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "desktop/SleepInhibitor.h"
#include "environment/SetupManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString REASON = QStringLiteral("In a call with Ana");

// The desktop a row runs against: the screen saver on a connection of this
// process, or the portal in a process of its own.
class FakeDesktop final
{
public:
    explicit FakeDesktop(bool portal)
        : m_portal(portal)
    {
    }
    ~FakeDesktop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    bool start()
    {
        if (!m_portal) {
            m_saver = std::make_unique<FakeScreenSaver>();
            return m_saver->start();
        }
        m_process.start(QStringLiteral(TAVELO_FAKE_PORTAL), {QStringLiteral("0")});
        return m_process.waitForStarted() && TAVELO_WAIT_UNTIL(registered(), 10000);
    }

    // The service's name, as the printed line names it.
    QString service() const
    {
        return m_portal ? QStringLiteral("org.freedesktop.portal.Inhibit")
                        : QStringLiteral("org.freedesktop.ScreenSaver");
    }

    // How an inhibition with that reason reads on this desktop.
    QString inhibition(const QString &reason) const
    {
        if (m_portal)
            return QStringLiteral("flags=12;reason=") + reason + QStringLiteral(";window=");
        return QStringLiteral("Tavelo: ") + reason;
    }

    // What the desktop holds once everything this process sent before has
    // reached it (the question goes the same way as the program's calls);
    // "unanswered" when the desktop did not answer.
    QStringList inhibitions()
    {
        if (m_portal)
            return control(QStringLiteral("Inhibitions")).arguments().value(0).toStringList();
        const QDBusMessage reply = ask(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetActive")));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {QStringLiteral("unanswered")};
        return m_saver->inhibitions();
    }

    void answer_late(bool late)
    {
        if (m_portal)
            control(QStringLiteral("AnswerLate"), {late});
        else
            m_saver->set_answer_late(late);
    }

    void answer_withheld()
    {
        if (m_portal)
            control(QStringLiteral("AnswerWithheld"));
        else
            m_saver->answer_withheld();
    }

    void refuse(bool refuse) { control(QStringLiteral("RefuseInhibit"), {refuse}); }

private:
    bool registered()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(PORTAL_SERVICE);
    }

    QDBusMessage control(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage call
            = QDBusMessage::createMethodCall(PORTAL_SERVICE, QStringLiteral("/io/github/tavelo/FakePortal"),
                                             QStringLiteral("io.github.tavelo.FakePortal"), method);
        call.setArguments(arguments);
        return ask(call);
    }

    // Without waiting on the bus: the screen saver answers from this thread.
    static QDBusMessage ask(const QDBusMessage &call)
    {
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(call, 10000));
        TAVELO_WAIT_UNTIL(watcher.isFinished(), 15000);
        return watcher.reply();
    }

    bool m_portal;
    std::unique_ptr<FakeScreenSaver> m_saver;
    QProcess m_process;
};

int failures(StdoutCapture &out)
{
    return int(out.text().count(QStringLiteral("Could not keep the screen awake")));
}

} // namespace

// On a private session bus, with the screen saver or (playing Flatpak) the
// portal answering.
class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private:
    SleepInhibitor *m_inhibitor = SleepInhibitor::instance();

    static void add_ways()
    {
        QTest::addColumn<bool>("portal");
        QTest::newRow("screen saver") << false;
        QTest::newRow("portal") << true;
    }

private slots:
    void init()
    {
        QFETCH(bool, portal);
        SetupManager::set_flatpak_for_testing(portal);
    }

    void cleanup()
    {
        const QStringList holders = m_inhibitor->holders();
        for (const QString &holder : holders)
            m_inhibitor->release(holder);
        SetupManager::set_flatpak_for_testing(std::nullopt);
    }

    void oneInhibitionForAllHolders_data() { add_ways(); }

    void oneInhibitionForAllHolders()
    {
        QFETCH(bool, portal);
        FakeDesktop desktop(portal);
        QVERIFY(desktop.start());
        QSignalSpy held(m_inhibitor, &SleepInhibitor::held_changed);

        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QTRY_VERIFY(m_inhibitor->is_held());
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});

        // Another account joins, and the first is heard again: nothing more is asked.
        m_inhibitor->hold(QStringLiteral("account-2"), QStringLiteral("Another call"));
        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QCOMPARE(m_inhibitor->holders(),
                 (QStringList {QStringLiteral("account-1"), QStringLiteral("account-2")}));
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});

        m_inhibitor->release(QStringLiteral("account-1"));
        QVERIFY(m_inhibitor->is_held());
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});

        // The last one out gives it back; a holder unknown changes nothing.
        m_inhibitor->release(QStringLiteral("account-2"));
        m_inhibitor->release(QStringLiteral("account-3"));
        QVERIFY(!m_inhibitor->is_held());
        QVERIFY(m_inhibitor->holders().isEmpty());
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
        QCOMPARE(held.size(), 2);
        QCOMPARE(held.at(0).at(0).toBool(), true);
        QCOMPARE(held.at(1).at(0).toBool(), false);
    }

    void aReleaseBeforeTheAnswerLeavesNothingHeld_data() { add_ways(); }

    void aReleaseBeforeTheAnswerLeavesNothingHeld()
    {
        QFETCH(bool, portal);
        FakeDesktop desktop(portal);
        QVERIFY(desktop.start());
        desktop.answer_late(true);
        QSignalSpy held(m_inhibitor, &SleepInhibitor::held_changed);

        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        // The desktop took it and has not answered yet.
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});
        QVERIFY(!m_inhibitor->is_held());
        m_inhibitor->release(QStringLiteral("account-1"));
        desktop.answer_withheld();

        // Given back once the answer came; it never counted as held.
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
        QVERIFY(!m_inhibitor->is_held());
        QVERIFY(held.isEmpty());
    }

    void holdReleaseHoldBeforeTheAnswerHoldsOnce_data() { add_ways(); }

    void holdReleaseHoldBeforeTheAnswerHoldsOnce()
    {
        QFETCH(bool, portal);
        FakeDesktop desktop(portal);
        QVERIFY(desktop.start());
        desktop.answer_late(true);
        QSignalSpy held(m_inhibitor, &SleepInhibitor::held_changed);

        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        m_inhibitor->release(QStringLiteral("account-1"));
        m_inhibitor->hold(QStringLiteral("account-2"), QStringLiteral("Another call"));
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});
        desktop.answer_withheld();

        QTRY_VERIFY(m_inhibitor->is_held());
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});
        QCOMPARE(held.size(), 1);
        m_inhibitor->release(QStringLiteral("account-2"));
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    void withoutTheServiceNothingIsHeldUntilALaterHold_data() { add_ways(); }

    void withoutTheServiceNothingIsHeldUntilALaterHold()
    {
        QFETCH(bool, portal);
        FakeDesktop desktop(portal);
        QSignalSpy held(m_inhibitor, &SleepInhibitor::held_changed);
        StdoutCapture out;

        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QTRY_COMPARE(failures(out), 1);
        QVERIFY2(out.text().contains(desktop.service() + QStringLiteral(".Inhibit failed")),
                 qPrintable(out.text()));
        QVERIFY(!m_inhibitor->is_held());
        QVERIFY(held.isEmpty());
        QCOMPARE(m_inhibitor->holders(), QStringList {QStringLiteral("account-1")});

        // Once the desktop is there, the next hold asks again.
        QVERIFY(desktop.start());
        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QTRY_VERIFY(m_inhibitor->is_held());
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});
        QCOMPARE(held.size(), 1);
        QCOMPARE(failures(out), 1);
        m_inhibitor->release(QStringLiteral("account-1"));
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }

    // The portal answers, then its backend fails and it ends the request.
    void aRefusedPortalRequestIsNotHeld_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::newRow("portal") << true;
    }

    void aRefusedPortalRequestIsNotHeld()
    {
        FakeDesktop desktop(true);
        QVERIFY(desktop.start());
        desktop.refuse(true);
        QSignalSpy held(m_inhibitor, &SleepInhibitor::held_changed);
        StdoutCapture out;

        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QTRY_COMPARE(failures(out), 1);
        QVERIFY(!m_inhibitor->is_held());
        QVERIFY(held.isEmpty() || !held.last().at(0).toBool());
        QVERIFY(desktop.inhibitions().isEmpty());

        // Still in the call: the next hold asks again.
        desktop.refuse(false);
        m_inhibitor->hold(QStringLiteral("account-1"), REASON);
        QTRY_VERIFY(m_inhibitor->is_held());
        QCOMPARE(desktop.inhibitions(), QStringList {desktop.inhibition(REASON)});
        m_inhibitor->release(QStringLiteral("account-1"));
        QTRY_VERIFY(desktop.inhibitions().isEmpty());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestSleepInhibitor)
#include "TestSleepInhibitor.moc"
