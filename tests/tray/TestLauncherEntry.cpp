#include "TestMain.h"

#include "config/SettingsManager.h"
#include "lock/AppLock.h"
#include "tray/LauncherEntry.h"
#include "tray/UnreadTotal.h"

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

    bool setPassword()
    {
        QSignalSpy answered(AppLock::instance(), &AppLock::password_changed);
        AppLock::instance()->set_password(QString(), PASSWORD);
        return answered.wait(10000) && answered.first().first().toBool();
    }

    bool unlock()
    {
        QSignalSpy unlocked(AppLock::instance(), &AppLock::unlocked);
        AppLock::instance()->unlock(PASSWORD);
        return unlocked.wait(10000);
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
        UnreadTotal::set(0);
        m_entry->set_enabled(true);
        QCOMPARE(m_entry->shown_count(), 0);
        // The dock has heard the last of the test before: its badge is hidden.
        QTRY_VERIFY(m_dock.updates.isEmpty()
                    || !m_dock.updates.last().properties.value(QStringLiteral("count-visible")).toBool());
    }

    void theTotalReachesTheDock()
    {
        UnreadTotal::set(3);
        QCOMPARE(nextUpdate(), qMakePair(qint64(3), true));
        QCOMPARE(m_dock.updates.last().sender, QDBusConnection::sessionBus().baseService());
        UnreadTotal::set(12);
        QCOMPARE(nextUpdate(), qMakePair(qint64(12), true));
        // The same total again is not sent again: the next change is the
        // next thing the dock hears.
        UnreadTotal::set(12);
        UnreadTotal::set(0);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
    }

    void switchedOffHidesTheBadge()
    {
        UnreadTotal::set(5);
        QCOMPARE(nextUpdate(), qMakePair(qint64(5), true));
        m_entry->set_enabled(false);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        QVERIFY(!SettingsManager::get(QStringLiteral("system/launcher_count"), true).toBool());
        // Changes while off reach no dock; switched on, the current total does.
        UnreadTotal::set(6);
        m_entry->set_enabled(true);
        QCOMPARE(nextUpdate(), qMakePair(qint64(6), true));
    }

    void theLockHidesTheCountWhenAsked()
    {
        QVERIFY(setPassword());
        UnreadTotal::set(4);
        QCOMPARE(nextUpdate(), qMakePair(qint64(4), true));

        // Counts shown while locked (the default): the badge stays and counts on.
        AppLock::instance()->lock();
        UnreadTotal::set(5);
        QCOMPARE(nextUpdate(), qMakePair(qint64(5), true));

        AppLock::instance()->set_show_counts(false);
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        UnreadTotal::set(7);
        QVERIFY(unlock());
        QCOMPARE(nextUpdate(), qMakePair(qint64(7), true));

        // Locked while counts are hidden.
        AppLock::instance()->lock();
        QCOMPARE(nextUpdate(), qMakePair(qint64(0), false));
        QVERIFY(unlock());
        QCOMPARE(nextUpdate(), qMakePair(qint64(7), true));
        AppLock::instance()->set_show_counts(true);
    }

    void aQuitClearsTheBadge()
    {
        UnreadTotal::set(2);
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
