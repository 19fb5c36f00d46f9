#include "TestMain.h"

#include "desktop/FreedesktopSessionEvents.h"
#include "desktop/WindowsSessionEvents.h"

#include <QSignalSpy>

namespace {

// The head of the window system's MSG as the toolkit hands it over.
struct Message
{
    void *window = nullptr;
    unsigned int message = 0;
    quintptr wparam = 0;
    qintptr lparam = 0;
};

} // namespace

using Events = SessionEvents::Events;
using Event = SessionEvents::Event;

// The platforms' listeners behind one seam. The Windows one is driven here
// with the messages the window system would send it.
class TestSessionEvents : public QObject
{
    Q_OBJECT

private slots:
    void theWindowsMessagesAreHeard_data()
    {
        QTest::addColumn<Events>("wanted");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<uint>("message");
        QTest::addColumn<quintptr>("parameter");
        QTest::addColumn<int>("woke");
        QTest::addColumn<int>("locked");
        const Events both = Events(Event::Wake) | Event::ScreenLock;
        const QByteArray windows("windows_generic_MSG");
        QTest::newRow("a resume") << both << windows << uint(WindowsSessionEvents::WM_POWERBROADCAST)
                                  << quintptr(WindowsSessionEvents::PBT_APMRESUMEAUTOMATIC) << 1 << 0;
        QTest::newRow("a lock") << both << windows << uint(WindowsSessionEvents::WM_WTSSESSION_CHANGE)
                                << quintptr(WindowsSessionEvents::WTS_SESSION_LOCK) << 0 << 1;
        // PBT_APMSUSPEND, and WTS_SESSION_UNLOCK: the other way round.
        QTest::newRow("going to sleep")
            << both << windows << uint(WindowsSessionEvents::WM_POWERBROADCAST) << quintptr(0x4) << 0 << 0;
        QTest::newRow("an unlock") << both << windows << uint(WindowsSessionEvents::WM_WTSSESSION_CHANGE)
                                   << quintptr(0x8) << 0 << 0;
        QTest::newRow("a lock nobody asked for")
            << Events(Event::Wake) << windows << uint(WindowsSessionEvents::WM_WTSSESSION_CHANGE)
            << quintptr(WindowsSessionEvents::WTS_SESSION_LOCK) << 0 << 0;
        QTest::newRow("another window system's event")
            << both << QByteArray("xcb_generic_event_t") << uint(WindowsSessionEvents::WM_POWERBROADCAST)
            << quintptr(WindowsSessionEvents::PBT_APMRESUMEAUTOMATIC) << 0 << 0;
    }

    void theWindowsMessagesAreHeard()
    {
        QFETCH(Events, wanted);
        QFETCH(QByteArray, type);
        QFETCH(uint, message);
        QFETCH(quintptr, parameter);
        QFETCH(int, woke);
        QFETCH(int, locked);
        WindowsSessionEvents events(wanted);
        QSignalSpy woken(&events, &SessionEvents::woke);
        QSignalSpy screen(&events, &SessionEvents::screen_locked);
        QSignalSpy listening(&events, &SessionEvents::listening);
        QVERIFY(listening.wait(5000));

        Message sent;
        sent.message = message;
        sent.wparam = parameter;
        qintptr result = 0;
        // Heard, never taken from the others that filter the same message.
        QVERIFY(!events.nativeEventFilter(type, &sent, &result));
        QCOMPARE(woken.size(), woke);
        QCOMPARE(screen.size(), locked);
    }

    // Without logind or a screen saver on the buses nothing is heard, and
    // the listener says so instead of waiting.
    void aDesktopWithoutTheServicesIsPassedOver()
    {
        FreedesktopSessionEvents events(Events(Event::Wake) | Event::ScreenLock);
        QSignalSpy listening(&events, &SessionEvents::listening);
        QVERIFY(listening.wait(15000));
        QVERIFY(events.session_path().isEmpty());
    }
};

TAVELO_TEST_MAIN(TestSessionEvents)
#include "TestSessionEvents.moc"
