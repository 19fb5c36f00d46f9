#include "LogCapture.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "notifications/NotificationService.h"

#include <QDBusConnection>

// A desktop without a session bus: no backend, and not a word about it.
class TestNotificationsWithoutBus : public QObject
{
    Q_OBJECT

private slots:
    void nothingShownNothingSaid()
    {
        // The harness gives a test without a bus of its own none at all.
        QVERIFY(!QDBusConnection::sessionBus().isConnected());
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
