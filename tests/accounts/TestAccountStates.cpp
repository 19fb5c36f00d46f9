#include "LockPassword.h"
#include "TestMain.h"

#include "accounts/AccountStates.h"
#include "accounts/Accounts.h"
#include "accounts/IdleSuspension.h"
#include "config/Database.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "lock/AppLock.h"
#include "models/User.h"

#include <QDir>
#include <QSignalSpy>

namespace {
const QString PASSWORD = QStringLiteral("states");
}

// The live state of accounts without a window: what the pages report, what
// the idle suspension decides, and what the lock lets be seen.
class TestAccountStates : public QObject
{
    Q_OBJECT

private:
    AccountStates *m_states = AccountStates::instance();
    QList<UserPtr> m_accounts;
    QDateTime m_now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));

    UserPtr track(const QString &name = QString())
    {
        const UserPtr account = User::create_new_user(name);
        if (account) {
            m_accounts << account;
            m_states->track(account, int(m_accounts.size()));
        }
        return account;
    }

    void pass(int minutes) { m_now = m_now.addSecs(qint64(minutes) * 60); }

private slots:
    void init()
    {
        SettingsManager::reset();
        QDir(Database::DATABASE_DIR()).removeRecursively();
    }

    void cleanup()
    {
        IdleSuspension *suspension = m_states->suspension();
        suspension->set_clock([] { return QDateTime::currentDateTime(); });
        suspension->set_timing(IdleSuspension::Timing());
        for (const UserPtr &account : std::as_const(m_accounts))
            m_states->forget(account->id());
        m_accounts.clear();
        QVERIFY(m_states->accounts().isEmpty());
    }

    void anAwakeAccountsCountIsShownAndAnnouncedOnce()
    {
        const UserPtr first = track();
        const UserPtr second = track(QStringLiteral("Work"));
        QSignalSpy changes(m_states, &AccountStates::changed);
        QSignalSpy totals(m_states, &AccountStates::total_changed);

        m_states->report_count(first->id(), 3);
        m_states->report_count(second->id(), 5);
        // A title that changed without a new count (a chat opened).
        m_states->report_count(second->id(), 5);
        QCOMPARE(m_states->count(first->id()), 3);
        QCOMPARE(m_states->total(), 8);
        QCOMPARE(changes.size(), 2);
        QCOMPARE(totals.size(), 2);
        QCOMPARE(totals.last().first().toInt(), 8);

        // A page nobody tracks counts for nothing.
        m_states->report_count(QStringLiteral("77"), 4);
        QCOMPARE(m_states->total(), 8);

        // A forgotten account's messages leave the total with it.
        m_states->forget(second->id());
        QCOMPARE(m_states->total(), 3);
        QCOMPARE(totals.last().first().toInt(), 3);
        m_accounts.removeOne(second);
    }

    void labelsFollowTheNameAndThePlace()
    {
        const UserPtr first = track();
        const UserPtr second = track();
        QCOMPARE(m_states->label(first->id()), QStringLiteral("Account 1"));
        QCOMPARE(m_states->label(second->id()), QStringLiteral("Account 2"));

        QSignalSpy changes(m_states, &AccountStates::changed);
        // Renamed through a record of its own, as the Accounts page does.
        Accounts::rename(User::select_by_id(second->id()), QStringLiteral("Work"));
        QCOMPARE(m_states->label(second->id()), QStringLiteral("Work"));
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().at(0).toString(), second->id());
        QCOMPARE(changes.first().at(1).value<AccountStates::What>(), AccountStates::What::Label);
    }

    void aSwitchedOffAccountCountsNothing()
    {
        const UserPtr first = track();
        const UserPtr second = track();
        m_states->report_count(first->id(), 2);
        m_states->report_count(second->id(), 6);
        QCOMPARE(m_states->enabled_accounts(), 2);

        Accounts::set_enabled(User::select_by_id(second->id()), false);
        QCOMPARE(m_states->count(second->id()), 0);
        QCOMPARE(m_states->total(), 2);
        QCOMPARE(m_states->enabled_accounts(), 1);
    }

    // While a sleeping account is checked its client loads from scratch: the
    // count it passes through is not shown; the one it settles on is.
    void aCheckedAccountKeepsItsCountUntilItSettles()
    {
        IdleSuspension &suspension = *m_states->suspension();
        suspension.set_clock([this] { return m_now; });
        IdleSuspension::Timing timing;
        timing.settle = std::chrono::minutes(1);
        timing.limit = std::chrono::minutes(10);
        suspension.set_timing(timing);
        SettingsManager::set(SettingsKeys::PERFORMANCE_SUSPEND_CHECK, 15);

        const UserPtr shown = track();
        const UserPtr idle = track();
        SettingsManager::set(IdleSuspension::idle_key(idle->id()), 5);
        m_states->set_on_screen(shown->id());
        m_states->report_count(idle->id(), 4);

        QSignalSpy sleeps(&suspension, &IdleSuspension::suspend_requested);
        pass(6);
        suspension.check();
        QCOMPARE(sleeps.size(), 1);
        QCOMPARE(m_states->sleep_state(idle->id()), IdleSuspension::State::Asleep);
        QVERIFY(m_states->asleep_since(idle->id()).isValid());
        // The discarded page's title is the engine's, not a count.
        m_states->report_count(idle->id(), 0);
        QCOMPARE(m_states->count(idle->id()), 4);
        QCOMPARE(m_states->page_count(idle->id()), 4);

        pass(15);
        suspension.check();
        QCOMPARE(m_states->sleep_state(idle->id()), IdleSuspension::State::Checking);
        m_states->report_count(idle->id(), 0);
        m_states->report_count(idle->id(), 9);
        suspension.note_loaded(idle->id());
        QCOMPARE(m_states->count(idle->id()), 4);
        QCOMPARE(m_states->page_count(idle->id()), 9);

        pass(2);
        suspension.check();
        QCOMPARE(m_states->count(idle->id()), 9);
        QCOMPARE(m_states->total(), 9);
        QCOMPARE(m_states->sleep_state(idle->id()), IdleSuspension::State::Asleep);
        QCOMPARE(m_states->checked_at(idle->id()), m_now);

        // Shown, it wakes, and counts at once again.
        m_states->set_on_screen(idle->id());
        QCOMPARE(m_states->sleep_state(idle->id()), IdleSuspension::State::Awake);
        QVERIFY(!m_states->asleep_since(idle->id()).isValid());
        m_states->report_count(idle->id(), 1);
        QCOMPARE(m_states->count(idle->id()), 1);
    }

    // One rule for the tray, the launcher and the lock screen.
    void theLockHidesCountsOnlyWhenAsked()
    {
        const UserPtr account = track();
        m_states->report_count(account->id(), 7);
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        AppLock *lock = AppLock::instance();
        QSignalSpy visibility(m_states, &AccountStates::visibility_changed);

        lock->lock();
        QVERIFY(AccountStates::counts_visible());
        QCOMPARE(m_states->visible_total(), 7);
        QVERIFY(visibility.isEmpty());

        lock->set_show_counts(false);
        QVERIFY(!AccountStates::counts_visible());
        QCOMPARE(m_states->visible_total(), 0);
        // Counting goes on behind the lock.
        QCOMPARE(m_states->total(), 7);
        QCOMPARE(visibility.size(), 1);
        QCOMPARE(visibility.last().first().toBool(), false);

        QVERIFY(TestSupport::unlock_with(PASSWORD));
        QCOMPARE(visibility.size(), 2);
        QCOMPARE(visibility.last().first().toBool(), true);
        QCOMPARE(m_states->visible_total(), 7);
        lock->set_show_counts(true);
    }
};

TAVELO_TEST_MAIN(TestAccountStates)
#include "TestAccountStates.moc"
