#include "LogCapture.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "notifications/NotificationService.h"

// A desktop without a session bus: no backend, and not a word about it.
class TestNotificationsWithoutBus : public QObject
{
    Q_OBJECT

private slots:
    void nothingShownNothingSaid()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        StdoutCapture out;
        LogCapture log;
        NotificationService first;
        NotificationService second;
        QVERIFY(!first.backend);
        QVERIFY(!second.backend);
        QVERIFY(!NotificationService::process_backend());
        QCOMPARE(out.text(), QString());
        QCOMPARE(log.text(), QString());
    }
};

TAVELO_TEST_MAIN(TestNotificationsWithoutBus)
#include "TestNotificationsWithoutBus.moc"
