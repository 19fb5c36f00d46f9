#include "LockPassword.h"
#include "TestMain.h"
#include "UnreadAccount.h"

#include "config/SettingsManager.h"
#include "lock/AppLock.h"
#include "tray/LauncherEntry.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSignalSpy>

namespace {
const QString PASSWORD = QStringLiteral("launcher");
}

// Hears the Update signals on a connection of its own, as a dock does.
class DockListener final : public QObject
{
    Q_OBJECT

public:
    struct Update
    {
        QString uri;
        QVariantMap properties;
        QString sender;
    };

    DockListener()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock")))
    {
    }
    ~DockListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("dock")); }

    bool listen()
    {
        return m_bus.connect(QString(), QString(), LauncherEntry::INTERFACE, QStringLiteral("Update"), this,
                             SLOT(handle(QDBusMessage)));
    }

    QList<Update> updates;

public slots:
    void handle(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        if (arguments.size() != 2)
            return;
        updates.append(
            {arguments.at(0).toString(), qdbus_cast<QVariantMap>(arguments.at(1)), message.service()});
    }

private:
    QDBusConnection m_bus;
};

class TestLauncherEntry : public QObject
{
    Q_OBJECT

private:
    DockListener m_dock;
    LauncherEntry *m_entry = LauncherEntry::instance();
    UnreadAccount m_account;

    // The next Update the dock hears, as (count, count-visible).
    QPair<qint64, bool> nextUpdate()
    {
        const qsizetype before = m_dock.updates.size();
        if (!QTest::qWaitFor([&] { return m_dock.updates.size() > before; }, 5000))
            return {-1, false};
        const DockListener::Update &update = m_dock.updates.at(before);
        if (update.uri != LauncherEntry::APP_URI)
            return {-2, false};
        return {update.properties.value(QStringLiteral("count")).toLongLong(),
                update.properties.value(QStringLiteral("count-visible")).toBool()};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(m_dock.listen());
        SettingsManager::reset();
        LauncherEntry::start();
    }

    void init()
    {
        // Back to nothing shown, the option on and no lock.
        m_account.set(0);
        m_entry->set_enabled(true);
        QCOMPARE(m_entry->shown_count(), 0);
        // The dock has heard the last of the test before: its badge is hidden.
        QTRY_VERIFY(m_dock.updates.isEmpty()
                    || !m_dock.updates.last().properties.value(QStringLiteral("count-visible")).toBool());
    }

    void theTotalReachesTheDock()
    {
        m_account.set(3);
        QCOMPARE(nextUpdate(), qMakePair(qint64(3), true));
        QCOMPARE(m_dock.updates.last().sender, QDBusConnection::sessionBus().baseService());
        m_account.set(12);
        QCOMPARE(nextUpdate(), qMakePair(qint64(12), true));
        // The same total again is not sent again: the next change is the
        // next thing the dock hears.
        m_account.set(12);
        m_account.set(0);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
    }

    void switchedOffHidesTheBadge()
    {
        m_account.set(5);
        QCOMPARE(nextUpdate(), qMakePair(qint64(5), true));
        m_entry->set_enabled(false);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        QVERIFY(!SettingsManager::get(QStringLiteral("system/launcher_count"), true).toBool());
        // Changes while off reach no dock; switched on, the current total does.
        m_account.set(6);
        m_entry->set_enabled(true);
        QCOMPARE(nextUpdate(), qMakePair(qint64(6), true));
    }

    void theLockHidesTheCountWhenAsked()
    {
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_account.set(4);
        QCOMPARE(nextUpdate(), qMakePair(qint64(4), true));

        // Counts shown while locked (the default): the badge stays and counts on.
        AppLock::instance()->lock();
        m_account.set(5);
        QCOMPARE(nextUpdate(), qMakePair(qint64(5), true));

        AppLock::instance()->set_show_counts(false);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        m_account.set(7);
        QVERIFY(TestSupport::unlock_with(PASSWORD));
        QCOMPARE(nextUpdate(), qMakePair(qint64(7), true));

        // Locked while counts are hidden.
        AppLock::instance()->lock();
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        QVERIFY(TestSupport::unlock_with(PASSWORD));
        QCOMPARE(nextUpdate(), qMakePair(qint64(7), true));
        AppLock::instance()->set_show_counts(true);
    }

    void aQuitClearsTheBadge()
    {
        m_account.set(2);
        QCOMPARE(nextUpdate(), qMakePair(qint64(2), true));
        m_entry->clear();
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        QCOMPARE(m_entry->shown_count(), 0);
        // The dock has heard the last of the test before: its badge is hidden.
        QTRY_VERIFY(m_dock.updates.isEmpty()
                    || !m_dock.updates.last().properties.value(QStringLiteral("count-visible")).toBool());
    }
};

TAVELO_TEST_MAIN(TestLauncherEntry)
#include "TestLauncherEntry.moc"
