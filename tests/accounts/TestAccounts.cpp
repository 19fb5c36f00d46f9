#include "TestMain.h"

#include "accounts/Accounts.h"
#include "accounts/IdleSuspension.h"
#include "accounts/NotificationSound.h"
#include "accounts/QuietHours.h"
#include "config/Database.h"
#include "config/SettingsManager.h"
#include "models/User.h"
#include "proxy/ProxyManager.h"

#include <QDir>
#include <QSignalSpy>
#include <functional>

using Operation = std::function<void(const UserPtr &)>;
using Check = std::function<bool(const UserPtr &)>;
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Check)
using Change = Accounts::Change;

class TestAccounts : public QObject
{
    Q_OBJECT

private:
    static UserPtr spied(QSignalSpy &spy)
    {
        return spy.isEmpty() ? nullptr : spy.first().first().value<UserPtr>();
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        QDir(Database::DATABASE_DIR()).removeRecursively();
    }

    void everyChangeIsAnnouncedWithTheAccount_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Change>("what");
        QTest::addColumn<Check>("stored");
        QTest::newRow("disable") << Operation([](const UserPtr &a) { Accounts::set_enabled(a, false); })
                                 << Change::Enabled << Check([](const UserPtr &a) {
                                        return !User::select_by_id(a->id())->enable();
                                    });
        QTest::newRow("do not disturb")
            << Operation([](const UserPtr &a) { Accounts::set_notifications(a, false); })
            << Change::Notifications << Check([](const UserPtr &a) {
                   return !SettingsManager::get(a->id() + QStringLiteral("/notification"), true).toBool();
               });
        QTest::newRow("rename") << Operation([](const UserPtr &a) {
            Accounts::rename(a, QStringLiteral("Work"));
        }) << Change::Name << Check([](const UserPtr &a) {
            return User::select_by_id(a->id())->name() == u"Work";
        });
        QTest::newRow("icon") << Operation([](const UserPtr &a) {
            Accounts::set_icon(a, QStringLiteral("<svg/>"));
        }) << Change::Icon << Check([](const UserPtr &a) {
            return User::select_by_id(a->id())->icon() == u"<svg/>";
        });
        QTest::newRow("sleep when idle")
            << Operation([](const UserPtr &a) { Accounts::set_idle_choice(a, 15); }) << Change::IdleChoice
            << Check([](const UserPtr &a) { return IdleSuspension::account_choice(a->id()) == 15; });
        QTest::newRow("quiet hours") << Operation([](const UserPtr &a) {
            QuietHours hours;
            hours.enabled = true;
            Accounts::set_quiet_hours(a, hours);
        }) << Change::QuietHours << Check([](const UserPtr &a) { return QuietHours::load(a->id()).enabled; });
    }

    void everyChangeIsAnnouncedWithTheAccount()
    {
        QFETCH(Operation, operation);
        QFETCH(Change, what);
        QFETCH(Check, stored);
        const UserPtr account = Accounts::create();
        QVERIFY(account);
        QSignalSpy changed(Accounts::instance(), &Accounts::changed);
        operation(account);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(spied(changed), account);
        // It says what changed, so that each listener does only its part.
        QCOMPARE(changed.first().at(1).value<Change>(), what);
        QVERIFY(stored(account));
    }

    void aNewAccountIsAnnouncedAndTheLimitRefused()
    {
        SettingsManager::set(QStringLiteral("users/size"), 1);
        QSignalSpy added(Accounts::instance(), &Accounts::added);
        const UserPtr first = Accounts::create();
        QVERIFY(first);
        QCOMPARE(spied(added), first);
        QVERIFY(!Accounts::create());
        QCOMPARE(added.size(), 1);
        QCOMPARE(User::count_users(), 1);
    }

    // Ids are row numbers: an account given its row back, or the first ones
    // of a database made afresh, must not inherit what was set for that id.
    void aDeletedAccountTakesItsSettingsAlong()
    {
        const UserPtr first = Accounts::create();
        const UserPtr second = Accounts::create();
        const QString id = second->id();
        Accounts::set_notifications(second, false);
        Accounts::set_idle_choice(second, 5);
        NotificationSound sound;
        sound.kind = NotificationSound::Kind::None;
        sound.save(id);
        SettingsManager::set(id + QStringLiteral("/user_agent"), QStringLiteral("Chrome"));
        ProxyManager::Configuration proxy;
        proxy.enabled = true;
        proxy.host_name = QStringLiteral("proxy.example");
        ProxyManager::set_configuration(id, proxy);
        SettingsManager::set(QStringLiteral("custom/accounts/") + id + QStringLiteral("/css/enabled"), true);
        // Another account's keys, and keys whose text only starts like the id's.
        Accounts::set_notifications(first, false);
        SettingsManager::set(id + QStringLiteral("1/notification"), false);
        SettingsManager::set(QStringLiteral("custom/accounts/") + id + QStringLiteral("1/css/enabled"), true);
        SettingsManager::set(QStringLiteral("system/sidebar"), false);

        QSignalSpy removed(Accounts::instance(), &Accounts::removed);
        Accounts::remove(second);
        QCOMPARE(spied(removed), second);
        QVERIFY(!User::select_by_id(id));
        // Named here, not through the service's own test of a key: a prefix it
        // forgot would pass that test too.
        QStringList left;
        for (const QString &key : SettingsManager::all_keys()) {
            if (key.startsWith(id + u'/') || key.startsWith(QStringLiteral("custom/accounts/") + id + u'/'))
                left << key;
        }
        QCOMPARE(left, QStringList());
        QVERIFY(SettingsManager::contains(first->id() + QStringLiteral("/notification")));
        QVERIFY(SettingsManager::contains(id + QStringLiteral("1/notification")));
        QVERIFY(SettingsManager::contains(QStringLiteral("custom/accounts/") + id
                                          + QStringLiteral("1/css/enabled")));
        QVERIFY(SettingsManager::contains(QStringLiteral("system/sidebar")));
    }
};

TAVELO_TEST_GUILESS_MAIN(TestAccounts)
#include "TestAccounts.moc"
