/*
 * Exercises the application lock through its singleton: the password's life, the growing waits
 * after wrong answers, what survives a restart, and locking by idle time or by the desktop's
 * screen lock. The lock reads its time from m_now, so waits and idle minutes pass by adding
 * seconds, not by sleeping. A restart is played by flushing and dropping the settings, after which
 * values are read from the file again. The singleton outlives every test, so init() clears the
 * settings and opens the lock each time, while m_now simply runs on.
 */
#include "FakeLogind.h"
#include "FakeScreenSaver.h"
#include "LockPassword.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "desktop/FreedesktopSessionEvents.h"
#include "lock/AppLock.h"
#include "lock/PasswordVerifier.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QWindow>
#include <algorithm>

namespace {
// Holds characters outside ASCII, so hashing and the searches through written files work on
// multi-byte UTF-8.
const QString PASSWORD = QStringLiteral("correct horse – ação");
}

class TestAppLock : public QObject
{
    Q_OBJECT

private:
    AppLock *m_lock = AppLock::instance();
    // Moved only by hand, and started from a fixed UTC instant so that each run sees the same
    // times.
    QDateTime m_now = QDateTime::fromString(QStringLiteral("2026-12-17T10:00:00Z"), Qt::ISODate);

    // Sets the password and waits for the answer; true when it was taken.
    // One answer on the lock screen: -1 when it opened, otherwise the wait
    // the refusal announced.
    int answer(const QString &password)
    {
        // Both spies exist before unlock() is called, so an answer given during the call is not
        // missed.
        QSignalSpy refused(m_lock, &AppLock::unlock_refused);
        QSignalSpy unlocked(m_lock, &AppLock::unlocked);
        m_lock->unlock(password);
        // -2 is neither a wait nor a success, so a lock that stays silent fails the caller's
        // comparison.
        if (!QTest::qWaitFor([&] { return !refused.isEmpty() || !unlocked.isEmpty(); }, 10000))
            return -2;
        return unlocked.isEmpty() ? refused.first().first().toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        m_lock->set_clock([this] { return m_now; });
    }

    void init()
    {
        // The reset has to come before the unlock: it removes the password a failed test may have
        // left behind, and only then does an empty answer open the lock.
        SettingsManager::reset();
        // With no password stored, an unlock needs none.
        m_lock->unlock(QString());
        QVERIFY(!m_lock->is_locked());
        m_lock->set_idle_minutes(0);
    }

    void theVerifierIsArgon2idAndOneWay()
    {
        const QByteArray password = PASSWORD.toUtf8();
        const QByteArray verifier = PasswordVerifier::make(password);
        QVERIFY(verifier.startsWith("$argon2id$"));
        QVERIFY(!verifier.contains(password));
        QVERIFY(PasswordVerifier::matches(verifier, password));
        // A longer password that starts with the right one must fail too, so a comparison of
        // prefixes would be caught.
        QVERIFY(!PasswordVerifier::matches(verifier, password + 'x'));
        QVERIFY(!PasswordVerifier::matches(verifier, QByteArray()));
        // Salted: the same password gives another verifier each time.
        QVERIFY(PasswordVerifier::make(password) != verifier);
        QVERIFY(!PasswordVerifier::needs_rehash(verifier));
        // What a damaged or edited file may hold matches nothing.
        for (const QByteArray &damaged : {QByteArray(), QByteArray("cGFzc3dvcmQ="), verifier.left(30),
                                          QByteArray(verifier).replace("argon2id", "argon2i")})
            QVERIFY2(!PasswordVerifier::matches(damaged, password), damaged.constData());
    }

    void thePasswordIsNeverWrittenDown()
    {
        QVERIFY(!m_lock->is_enabled());
        QSignalSpy options(m_lock, &AppLock::options_changed);
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        QVERIFY(m_lock->is_enabled());
        QCOMPARE(options.count(), 1);
        SettingsManager::flush();
        const QByteArray written = TestSupport::everythingWritten();
        QVERIFY(written.contains("$argon2id$"));
        QVERIFY(!written.contains(PASSWORD.toUtf8()));
        // A plain search would miss the password in encoded form, so its Base64 text is looked for
        // as well.
        QVERIFY(!written.contains(PASSWORD.toUtf8().toBase64()));

        // Changing it asks for the current one.
        QVERIFY(!TestSupport::set_lock_password(QStringLiteral("new one"), QStringLiteral("wrong")));
        // A wrong current password counts as a failure just like a wrong answer on the lock
        // screen, and the successful change below clears the count.
        QCOMPARE(m_lock->failures(), 1);
        QVERIFY(TestSupport::set_lock_password(QStringLiteral("new one"), PASSWORD));
        QCOMPARE(m_lock->failures(), 0);
        m_lock->lock();
        // The old password is now an ordinary wrong answer. It is the first failure since the
        // count was cleared, so the announced wait is 0.
        QCOMPARE(answer(PASSWORD), 0);
        QCOMPARE(answer(QStringLiteral("new one")), -1);

        // So does switching it off.
        QSignalSpy removed(m_lock, &AppLock::password_changed);
        m_lock->remove_password(QStringLiteral("wrong"));
        // The signal comes for a refused removal as well, so its arrival proves nothing by itself;
        // is_enabled() and the signal's argument tell the outcome.
        QVERIFY(removed.wait(10000));
        QVERIFY(m_lock->is_enabled());
        m_lock->remove_password(QStringLiteral("new one"));
        QVERIFY(removed.wait(10000));
        QVERIFY(removed.last().first().toBool());
        QVERIFY(!m_lock->is_enabled());
        // With no password there would be nothing to open the lock with, so lock() leaves it open.
        m_lock->lock();
        QVERIFY(!m_lock->is_locked());
    }

    void wrongAnswersWaitLongerAndLonger()
    {
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->lock();
        QVERIFY(m_lock->is_locked());
        // Three free tries, then 2, 4, 8 … seconds, at most a minute.
        const QList<int> waits = {0, 0, 2, 4, 8, 16, 32, 60, 60};
        // Entry i is the wait announced by wrong answer i + 1. The third answer, i = 2, announces
        // 2 seconds, which hold back the fourth.
        for (int i = 0; i < waits.size(); ++i) {
            QCOMPARE(answer(QStringLiteral("wrong %1").arg(i)), waits.at(i));
            QCOMPARE(m_lock->failures(), i + 1);
            if (waits.at(i) == 0)
                continue;
            // Too early: refused unread and not counted, even when right.
            m_now = m_now.addSecs(waits.at(i) - 1);
            // One second before the end even the right password is refused, with the second that
            // is left. After a wait of 8, for example, 7 seconds have passed and 1 remains.
            QCOMPARE(answer(PASSWORD), 1);
            QCOMPARE(m_lock->failures(), i + 1);
            // The last second ends the wait, so the next wrong answer is checked and counted.
            m_now = m_now.addSecs(1);
        }
        QVERIFY(m_lock->is_locked());

        // The wait holds across a restart.
        QCOMPARE(answer(QStringLiteral("once more")), 60);
        SettingsManager::flush();
        SettingsManager::drop_settings();
        QCOMPARE(m_lock->seconds_to_wait(), 60);
        // Nine answers in the loop and one after it make ten failures, read back from the file.
        QCOMPARE(m_lock->failures(), waits.size() + 1);
        // A clock set back does not make it longer.
        m_now = m_now.addSecs(-3600);
        // Measured by the clock alone, the next try would now be 3660 seconds away.
        QCOMPARE(m_lock->seconds_to_wait(), 60);
        // Takes back the hour and adds the full wait, so the right answer is no longer too early.
        m_now = m_now.addSecs(3600 + 60);

        QCOMPARE(answer(PASSWORD), -1);
        QVERIFY(!m_lock->is_locked());
        QCOMPARE(m_lock->failures(), 0);
        QCOMPARE(m_lock->seconds_to_wait(), 0);
    }

    // The program may be killed right after a refusal, before its event loop
    // turns again: by then the file on disk already holds the count and the
    // wait, or killing it would be a way round the wait.
    void aRefusalIsOnDiskWhenItIsAnnounced()
    {
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->lock();
        const QString file = SettingsManager::_get_settings()->fileName();
        QByteArrayList seen;
        // Connected before answer() makes its own spy. Qt calls slots in the order they were
        // connected, so the file has been read by the time answer() sees the refusal.
        const QMetaObject::Connection reader
            = QObject::connect(m_lock, &AppLock::unlock_refused, m_lock,
                               [&file, &seen] { seen << TestSupport::fileContents(file); });
        // The lambda refers to locals of this test while the lock lives on, and a failing check
        // returns early, so the connection is cut on every way out.
        const auto disconnect = qScopeGuard([&reader] { QObject::disconnect(reader); });
        const QList<int> waits = {0, 0, 2, 4};
        for (int i = 0; i < waits.size(); ++i) {
            QCOMPARE(answer(QStringLiteral("wrong %1").arg(i)), waits.at(i));
            QCOMPARE(seen.size(), i + 1);
            const QByteArrayList lines = seen.last().split('\n');
            // Whole lines are compared, so a count of 1 is not mistaken for the start of 10.
            QVERIFY2(lines.contains("failures=" + QByteArray::number(i + 1)), seen.last().constData());
            const bool waiting = std::any_of(lines.cbegin(), lines.cend(), [](const QByteArray &line) {
                // "next_try=" is 9 characters long, so a longer line holds a value; a key left
                // empty counts as no wait.
                return line.startsWith("next_try=") && line.size() > 9;
            });
            QVERIFY2(waiting == (waits.at(i) > 0), seen.last().constData());
            // Moves on by exactly the announced wait, so the next answer is checked rather than
            // refused as too early.
            m_now = m_now.addSecs(waits.at(i));
        }
    }

    // Started with the clock an hour behind the next try the file holds: the
    // wait counts down from the longest one, and the answer is taken after it.
    void aClockSetBackWaitsNoLongerThanTheLongest()
    {
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->lock();
        SettingsManager::set(QStringLiteral("lock/failures"), 9);
        SettingsManager::set(QStringLiteral("lock/next_try"),
                             m_now.addSecs(3600).toUTC().toString(Qt::ISODateWithMs));
        SettingsManager::flush();
        SettingsManager::drop_settings();

        QCOMPARE(m_lock->seconds_to_wait(), AppLock::MAX_WAIT_SECONDS);
        m_now = m_now.addSecs(20);
        // The first reading has to fix a new end for the wait. If the stored hour were merely
        // capped each time, 3580 seconds would still be left and the full maximum would be shown
        // again.
        QCOMPARE(m_lock->seconds_to_wait(), AppLock::MAX_WAIT_SECONDS - 20);
        QCOMPARE(answer(PASSWORD), AppLock::MAX_WAIT_SECONDS - 20);
        // What the file says now holds across another restart.
        SettingsManager::drop_settings();
        // Were the old time still stored, the cap would give the full maximum here.
        QCOMPARE(m_lock->seconds_to_wait(), AppLock::MAX_WAIT_SECONDS - 20);
        m_now = m_now.addSecs(AppLock::MAX_WAIT_SECONDS - 20);
        QCOMPARE(m_lock->seconds_to_wait(), 0);
        QCOMPARE(answer(PASSWORD), -1);
        QVERIFY(!m_lock->is_locked());
    }

    void quittingWhileLockedStartsLocked_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("quitLocked");
        QTest::addColumn<bool>("startsLocked");
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("at start") << true << false << true;
        QTest::newRow("quit while locked") << false << true << true;
    }

    void quittingWhileLockedStartsLocked()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, quitLocked);
        QFETCH(bool, startsLocked);
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->set_lock_at_start(atStart);
        if (quitLocked)
            m_lock->lock();
        // The file as the quit left it, read by the next start.
        SettingsManager::flush();
        const QString file = SettingsManager::_get_settings()->fileName();
        // Copied before the unlock below, which is needed to open the shared lock again but also
        // changes what is stored.
        const QByteArray left = TestSupport::fileContents(file);
        if (m_lock->is_locked())
            QCOMPARE(answer(PASSWORD), -1);
        // Pending writes go out and the loaded settings are dropped before the file is put back,
        // so nothing held in memory overwrites or hides the restored contents.
        SettingsManager::flush();
        SettingsManager::drop_settings();
        QFile restored(file);
        QVERIFY(restored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        restored.write(left);
        restored.close();

        AppLock::start();
        QCOMPARE(m_lock->is_locked(), startsLocked);
    }

    void noInputForTheChosenTimeLocks()
    {
        // Never shown; it only gives the simulated key and mouse events a target.
        QWindow window;
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->set_idle_minutes(5);
        QSignalSpy locked(m_lock, &AppLock::locked);

        m_now = m_now.addSecs(4 * 60);
        QTest::keyClick(&window, Qt::Key_A);
        // Eight minutes have passed since the start but only four since the key press, so the
        // limit of five is not reached.
        m_now = m_now.addSecs(4 * 60);
        m_lock->check_idle();
        QVERIFY(!m_lock->is_locked());
        QTest::mouseMove(&window, QPoint(3, 3));
        QTest::mouseClick(&window, Qt::LeftButton);
        // Counted from the mouse input, this is one second short of five minutes.
        m_now = m_now.addSecs(4 * 60 + 59);
        m_lock->check_idle();
        QVERIFY(!m_lock->is_locked());

        // The timer looks by itself.
        m_lock->set_idle_poll(std::chrono::milliseconds(20));
        m_now = m_now.addSecs(1);
        QVERIFY(locked.wait(5000));
        QVERIFY(m_lock->is_locked());
        QCOMPARE(answer(PASSWORD), -1);

        // Never: no lock however long.
        m_lock->set_idle_minutes(0);
        m_now = m_now.addDays(2);
        m_lock->check_idle();
        QVERIFY(!m_lock->is_locked());
        // init() does not touch the poll interval, so the short one would stay with the singleton
        // for later tests.
        m_lock->set_idle_poll(std::chrono::seconds(15));
    }

    void theDesktopsScreenLockLocks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("freedesktop screen saver") << QStringLiteral("org.freedesktop.ScreenSaver");
        QTest::newRow("GNOME screen saver") << QStringLiteral("org.gnome.ScreenSaver");
        QTest::newRow("logind") << QStringLiteral("logind");
    }

    void theDesktopsScreenLockLocks()
    {
        QFETCH(QString, source);
        FakeLogind logind;
        QVERIFY(logind.start());
        // The logind row runs a screen saver as well, but leaves it inactive, so the lock there
        // can only come from logind.
        FakeScreenSaver saver(source == u"logind" ? QStringLiteral("org.freedesktop.ScreenSaver") : source);
        QVERIFY(saver.start());

        // Switched off, then on once the fakes are running, so that the monitor under test is one
        // that can find them.
        m_lock->set_lock_on_screen_lock(false);
        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->set_lock_on_screen_lock(true);
        QVERIFY(m_lock->screen_lock_monitor());
        auto *events = qobject_cast<FreedesktopSessionEvents *>(m_lock->screen_lock_monitor());
        QVERIFY(events);
        QSignalSpy listening(events, &SessionEvents::listening);
        // The monitor reports this from the event loop. A lock sent earlier could go out before
        // anyone is subscribed to it.
        QVERIFY(listening.wait(10000));
        QCOMPARE(events->session_path(), FakeLogind::SESSION_PATH);

        QSignalSpy locked(m_lock, &AppLock::locked);
        if (source == u"logind")
            logind.lock_session();
        else
            saver.set_active(true);
        QVERIFY(locked.wait(10000));
        // One screen lock must give one locked signal, although several sources are being listened
        // to.
        QCOMPARE(locked.count(), 1);
        QCOMPARE(answer(PASSWORD), -1);

        // Switched off, nobody listens any more.
        m_lock->set_lock_on_screen_lock(false);
        QVERIFY(!m_lock->screen_lock_monitor());
    }
};

TAVELO_TEST_MAIN(TestAppLock)
#include "TestAppLock.moc"
