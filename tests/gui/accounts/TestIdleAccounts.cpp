#include "FakeLogind.h"
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/AccountStates.h"
#include "accounts/IdleSuspension.h"
#include "accounts/ProcessMemory.h"
#include "config/SettingsManager.h"
#include "desktop/ResumeMonitor.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/dialogs/DownloadDialog.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "theme/ThemeManager.h"
#include "webengine/WebClient.h"
#include "webengine/WebView.h"

#include <QSignalSpy>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// Three accounts in the real window, idle time and checks driven by a clock
// the test moves. The fake client reads its count from the server once
// loaded ("?sync"), as the real client learns it from the service: a count
// that changes while an account sleeps is what the server says next.
class TestIdleAccounts : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    quint16 m_port = 0;
    QProcess m_notifications;
    FakeLogind m_logind;
    std::unique_ptr<MainWindow> m_window;
    QDateTime m_now = QDateTime(QDate(2026, 12, 16), QTime(9, 0));
    // Each account's name at the fake service, by page index.
    QHash<int, QString> m_names;

    Browser *browser() const { return m_window->browser; }
    IdleSuspension *suspension() const { return m_window->browser->suspension; }
    WebView *view(int index) const { return browser()->web_views().at(index - 1); }
    PageButton *button(int index) const { return browser()->page_buttons.value(index); }
    QString id(int index) const { return view(index)->user->id(); }

    void pass(int minutes, int seconds = 0)
    {
        m_now = m_now.addSecs(qint64(minutes) * 60 + seconds);
        suspension()->check();
    }

    // New messages for an account: the service knows of them at once, an
    // awake client shows them at once.
    void setUnread(int index, int count)
    {
        m_server->setText(QStringLiteral("/unread/") + m_names.value(index), QByteArray::number(count));
        if (!view(index)->is_suspended()) {
            // The count the client asked for as it loaded may still be on its
            // way, the old one, and would land on top of this one.
            QTRY_VERIFY_WITH_TIMEOUT(
                js(view(index)->page(), QStringLiteral("window.__fixture.synced === true")).toBool(), 20000);
            js(view(index)->page(), QStringLiteral("fixtureSetUnread(%1);").arg(count));
        }
    }

    void show(int index)
    {
        button(index)->click();
        QCOMPARE(browser()->current_webview(), view(index));
        QVERIFY(!view(index)->is_suspended());
        QVERIFY(waitForClient(view(index)->page()));
    }

    bool asleep(int index) const
    {
        return view(index)->is_suspended() && button(index)->asleep()
            && suspension()->state(id(index)) == IdleSuspension::State::Asleep;
    }

    // The shown account's client cannot be reached: its load fails, and it
    // waits for its retry.
    void loseTheService()
    {
        m_server->stop();
        view(1)->load_page();
        QTRY_VERIFY(view(1)->retry_pending());
        QVERIFY(m_server->start(m_port));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(NotificationTestSupport::startFake(m_notifications, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS),
                                                   {}, QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(m_logind.start());
        m_server = startFakeClient(this);
        m_port = m_server->port();
        qputenv(WebClient::OVERRIDE_VARIABLE, m_server->url(QStringLiteral("/?sync")).toString().toUtf8());
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 15);
        SettingsManager::set(QStringLiteral("performance/suspend_check"), 5);
        for (int i = 0; i < 3; ++i)
            QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        suspension()->set_clock([this] { return m_now; });
        IdleSuspension::Timing timing;
        timing.settle = std::chrono::seconds(10);
        timing.limit = std::chrono::minutes(3);
        // Nothing happens by the real clock: only `pass` moves time.
        timing.poll = std::chrono::hours(24);
        suspension()->set_timing(timing);
        for (int index = 1; index <= 3; ++index) {
            QVERIFY(waitForClient(view(index)->page()));
            QTRY_VERIFY(!js(view(index)->page(), QStringLiteral("window.__fixture.syncName || ''"))
                             .toString()
                             .isEmpty());
            m_names.insert(index,
                           js(view(index)->page(), QStringLiteral("window.__fixture.syncName")).toString());
            js(view(index)->page(), QStringLiteral("localStorage.setItem('signed-in', 'yes');"));
        }
        QCOMPARE(browser()->current_webview(), view(1));
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_notifications.terminate();
        m_notifications.waitForFinished();
    }

    // What a function changes goes back even when it failed half-way, so the
    // next one does not fail for it.
    void cleanup()
    {
        if (!m_server->isListening())
            QVERIFY(m_server->start(m_port));
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 15);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 0);
        SettingsManager::set(QStringLiteral("chat_links/ask"), false);
        for (int index = 1; index <= 3; ++index)
            SettingsManager::remove(IdleSuspension::idle_key(id(index)));
        suspension()->set_memory_probe([] { return ProcessMemory::tree_pss_kib(); });
        if (browser()->current_webview() != view(1))
            button(1)->click();
    }

    void anIdleAccountSleepsWithItsCountAndWakesWhenClicked()
    {
        setUnread(1, 1);
        setUnread(2, 4);
        setUnread(3, 0);
        QTRY_COMPARE(button(2)->count(), 4);
        QTRY_COMPARE(AccountStates::instance()->total(), 5);
        QVERIFY(view(2)->page()->renderProcessPid() > 0);

        pass(14);
        QVERIFY(!view(2)->is_suspended());
        pass(1);
        QVERIFY(asleep(2));
        QVERIFY(asleep(3));
        QVERIFY(!view(1)->is_suspended());
        // Its renderer is gone; its count and the tray's total are not.
        QTRY_COMPARE(view(2)->page()->renderProcessPid(), 0);
        QCOMPARE(button(2)->count(), 4);
        QCOMPARE(AccountStates::instance()->total(), 5);
        QVERIFY(button(2)->toolTip().contains(QStringLiteral("Asleep since")));
        QVERIFY(button(2)->accessibleName().contains(QStringLiteral("asleep")));
        QCOMPARE(suspension()->asleep_since(id(2)), m_now);

        // Clicking it wakes it: the client loads again, signed in.
        show(2);
        QVERIFY(!button(2)->asleep());
        QVERIFY(!button(2)->toolTip().contains(QStringLiteral("Asleep")));
        QCOMPARE(js(view(2)->page(), QStringLiteral("localStorage.getItem('signed-in')")).toString(),
                 QStringLiteral("yes"));
        QTRY_COMPARE(button(2)->count(), 4);
        QCOMPARE(AccountStates::instance()->total(), 5);
        show(1);
    }

    void aSleepingAccountIsCheckedOnScheduleAndSleepsAgain()
    {
        pass(16);
        QVERIFY(asleep(2));
        const QDateTime since = suspension()->asleep_since(id(2));
        // Messages arrive while it sleeps.
        setUnread(2, 9);
        QSignalSpy loaded(view(2), &QWebEngineView::loadFinished);
        pass(4);
        QVERIFY(asleep(2));
        pass(1);
        QCOMPARE(suspension()->state(id(2)), IdleSuspension::State::Checking);
        QVERIFY(!view(2)->is_suspended());
        QVERIFY(loaded.wait(20000));
        QTRY_COMPARE(AccountStates::instance()->page_count(id(2)), 9);
        // Until the count settles the button keeps what it had.
        QCOMPARE(button(2)->count(), 4);
        pass(0, 5);
        QCOMPARE(suspension()->state(id(2)), IdleSuspension::State::Checking);
        pass(0, 6);
        QVERIFY(asleep(2));
        QCOMPARE(button(2)->count(), 9);
        QCOMPARE(AccountStates::instance()->total(), 10);
        QCOMPARE(suspension()->asleep_since(id(2)), since);
        QCOMPARE(suspension()->checked_at(id(2)), m_now);
        QVERIFY(button(2)->toolTip().contains(QStringLiteral("checked at")));
    }

    // A check whose client never loads (no connection) keeps what was known:
    // the count and when it was last checked.
    void aCheckThatNeverLoadsEndsAtItsLimit()
    {
        show(3);
        setUnread(3, 6);
        QTRY_COMPARE(button(3)->count(), 6);
        show(1);
        pass(16);
        QVERIFY(asleep(3));
        const QDateTime checked = suspension()->checked_at(id(3));
        m_server->stop();
        pass(5);
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Checking);
        pass(2, 59);
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Checking);
        pass(0, 2);
        QVERIFY(asleep(3));
        QCOMPARE(button(3)->count(), 6);
        QCOMPARE(suspension()->checked_at(id(3)), checked);
        QVERIFY(m_server->start(m_server->port()));
        setUnread(3, 0);
    }

    void aWokenAccountKeepsItsThemeAndProfile()
    {
        // Asleep already, unless an earlier function stopped half-way.
        QVERIFY(suspension()->sleep_now(id(2)));
        QVERIFY(asleep(2));
        const QWebEngineProfile *profile = view(2)->profile;
        QVERIFY(ThemeManager::set_theme(ThemeManager::Type::Dark));
        show(2);
        QCOMPARE(view(2)->profile.data(), profile);
        QTRY_COMPARE(js(view(2)->page(), QStringLiteral("document.body.classList.contains('dark')")).toBool(),
                     true);
        QVERIFY(ThemeManager::set_theme(ThemeManager::Type::Light));
        show(1);
    }

    void aChatLinkForASleepingAccountOpensOnceItWakes()
    {
        pass(16);
        QVERIFY(asleep(2));
        SettingsManager::set(QStringLiteral("chat_links/ask"), true);
        SettingsManager::set(QStringLiteral("chat_links/account"), id(2));
        m_window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511999999999"));
        QCOMPARE(browser()->current_webview(), view(2));
        QVERIFY(!view(2)->is_suspended());
        QTRY_COMPARE_WITH_TIMEOUT(js(view(2)->page(), QStringLiteral("window.__fixture.chat")).toString(),
                                  QStringLiteral("5511999999999"), 20000);
        SettingsManager::set(QStringLiteral("chat_links/ask"), false);
        show(1);
    }

    // A notification shown while its account was awake, clicked in the
    // desktop's notification service once the account sleeps: the account
    // comes forward, awake, its client loaded anew.
    void aNotificationClickWakesItsAccount()
    {
        show(3);
        show(1);
        const qsizetype before = NotificationTestSupport::sentNotifications().size();
        NotificationTestSupport::raiseNotification(view(3)->page(), QStringLiteral("Bia"),
                                                   QStringLiteral("Are you there?"),
                                                   QStringLiteral("chat-bia"));
        QTRY_COMPARE(NotificationTestSupport::sentNotifications().size(), before + 1);
        const QJsonObject sent = NotificationTestSupport::sentNotifications().last().toObject();
        QVERIFY(sent.value(QStringLiteral("summary")).toString().contains(QStringLiteral("Bia")));
        pass(16);
        QVERIFY(asleep(3));

        NotificationTestSupport::fakeNotificationsControl().call(
            QStringLiteral("Invoke"), uint(sent.value(QStringLiteral("id")).toInt()),
            QStringLiteral("default"));
        QTRY_COMPARE(browser()->current_webview(), view(3));
        QVERIFY(!view(3)->is_suspended());
        QVERIFY(!button(3)->asleep());
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Awake);
        QVERIFY(waitForClient(view(3)->page()));
        show(1);
    }

    void theShownABusyAndANeverAccountStayAwake()
    {
        show(3);
        show(1);
        // Account 2 is downloading (the dialog asks where to save), account 3
        // is set never to sleep, account 1 is on screen.
        show(2);
        show(1);
        DownloadDialog *dialog = startDownload(view(2)->page(), QStringLiteral("/download/sample.txt"));
        QVERIFY(dialog);
        SettingsManager::set(IdleSuspension::idle_key(id(3)), 0);
        pass(300);
        for (int index = 1; index <= 3; ++index)
            QCOMPARE(suspension()->state(id(index)), IdleSuspension::State::Awake);
        QVERIFY(!view(2)->is_suspended());
        QVERIFY(!view(3)->is_suspended());
        // Nor when asked by hand: on screen, or busy.
        QVERIFY(!suspension()->sleep_now(id(1)));
        QVERIFY(!suspension()->sleep_now(id(2)));
        QCOMPARE(suspension()->state(id(2)), IdleSuspension::State::Awake);

        // Once the download is over account 2 may sleep; 3 still may not. It
        // has been idle for hours: where the engine ends the download a turn
        // of the event loop later (Qt 6.11) the service's own look may put it
        // to sleep first, and time passing now would start its check.
        dialog->close();
        QTRY_VERIFY(!view(2)->has_work_in_progress());
        pass(0);
        QVERIFY(asleep(2));
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Awake);

        // Set to never while asleep: it wakes at the next look.
        SettingsManager::set(IdleSuspension::idle_key(id(2)), 0);
        pass(0, 1);
        QCOMPARE(suspension()->state(id(2)), IdleSuspension::State::Awake);
        QVERIFY(!view(2)->is_suspended());
        SettingsManager::remove(IdleSuspension::idle_key(id(2)));
        SettingsManager::remove(IdleSuspension::idle_key(id(3)));
    }

    // Put to sleep by hand, an account set never to sleep sleeps through its
    // checks until the user wakes it.
    void anAccountPutToSleepByHandStaysAsleep()
    {
        show(1);
        SettingsManager::set(IdleSuspension::idle_key(id(3)), 0);
        QVERIFY(suspension()->sleep_now(id(3)));
        QVERIFY(asleep(3));
        pass(1);
        QVERIFY(asleep(3));
        QSignalSpy loaded(view(3), &QWebEngineView::loadFinished);
        pass(IdleSuspension::check_minutes());
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Checking);
        QVERIFY(loaded.wait(20000));
        pass(0, 30);
        QVERIFY(asleep(3));
        suspension()->wake(id(3));
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Awake);
        QVERIFY(!view(3)->is_suspended());
        // Woken, it follows its own choice again: never.
        pass(300);
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Awake);
        SettingsManager::remove(IdleSuspension::idle_key(id(3)));
    }

    // The program's real measure (its own and its renderers' memory, in KiB)
    // against the limit (in MB): a limit some times what runs here puts
    // nothing to sleep, though read as KiB it would be far exceeded; one of
    // 1 MB puts the longest idle to sleep.
    void theMemoryLimitWeighsWhatTheProgramReallyUses()
    {
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 0);
        show(3);
        pass(1);
        show(2);
        pass(1);
        show(1);
        const qint64 usedKib = ProcessMemory::tree_pss_kib();
        QVERIFY(usedKib > 0);
        const qint64 aboveMb = usedKib / 1024 * 4;
        QVERIFY(aboveMb < usedKib);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), int(aboveMb));
        pass(0, 1);
        for (int index = 1; index <= 3; ++index)
            QCOMPARE(suspension()->state(id(index)), IdleSuspension::State::Awake);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 1);
        pass(0, 1);
        QVERIFY(asleep(3));
        QVERIFY(!view(2)->is_suspended());
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 0);
        show(3);
        show(1);
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 15);
    }

    void theMemoryLimitPutsTheLongestIdleToSleepFirst()
    {
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 0);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 1024);
        show(3);
        pass(1);
        show(2);
        pass(1);
        show(1);
        qint64 used = 2048 * 1024;
        suspension()->set_memory_probe([&used] { return used; });
        // Account 3 has been idle longest.
        pass(0, 1);
        QVERIFY(asleep(3));
        QVERIFY(!view(2)->is_suspended());
        pass(0, 1);
        QVERIFY(asleep(2));
        // Under the limit nothing more sleeps; the shown account never does.
        show(3);
        show(1);
        used = 512 * 1024;
        pass(0, 1);
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Awake);
        used = 4096 * 1024;
        pass(0, 1);
        pass(0, 1);
        QCOMPARE(suspension()->state(id(1)), IdleSuspension::State::Awake);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 0);
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 15);
    }

    // Every sleep the limit asks for, not only what the container did with
    // it (it refuses the shown account, so the end state cannot tell). All
    // three idle since the same moment, each in turn on screen: whatever
    // order the accounts are looked at in, one round would come to the shown
    // one first.
    void theMemoryLimitNeverPicksTheShownAccount()
    {
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 0);
        SettingsManager::set(QStringLiteral("performance/suspend_memory_cap"), 1024);
        suspension()->set_memory_probe([] { return qint64(2048) * 1024; });
        QSignalSpy requests(suspension(), &IdleSuspension::suspend_requested);
        for (int shown = 1; shown <= 3; ++shown) {
            for (int index = 1; index <= 3; ++index)
                show(index);
            show(shown);
            requests.clear();
            pass(0, 1);
            QCOMPARE(requests.size(), 1);
            QVERIFY2(requests.first().first().toString() != id(shown),
                     qPrintable(QStringLiteral("account %1 on screen was asked to sleep").arg(shown)));
            QVERIFY(!view(shown)->is_suspended());
        }
        show(1);
    }

    void aWakeFromSuspendRetriesAtOnceAndChecksOnce()
    {
        show(2);
        show(3);
        show(1);
        pass(15);
        QVERIFY(asleep(2));
        QVERIFY(asleep(3));
        loseTheService();

        // Two hours asleep: many five-minute check periods went by.
        m_now = m_now.addSecs(2 * 3600);
        QSignalSpy checks(suspension(), &IdleSuspension::wake_requested);
        QSignalSpy resumed(ResumeMonitor::instance(), &ResumeMonitor::resumed);
        m_logind.prepare_for_sleep(true);
        m_logind.prepare_for_sleep(false);
        QVERIFY(resumed.wait());
        // Going to sleep was no return; the wake reloaded without waiting.
        QCOMPARE(resumed.size(), 1);
        QVERIFY(!view(1)->retry_pending());
        QVERIFY(waitForClient(view(1)->page()));
        // One check for each sleeping account, not one per missed period.
        QCOMPARE(checks.size(), 2);
        QCOMPARE(suspension()->state(id(2)), IdleSuspension::State::Checking);
        QCOMPARE(suspension()->state(id(3)), IdleSuspension::State::Checking);
        pass(0, 1);
        QCOMPARE(checks.size(), 2);
        // The checks end as usual and the accounts sleep again.
        pass(3);
        QTRY_VERIFY(asleep(2) && asleep(3));
    }

    void theNetworkComingBackRetriesAtOnce()
    {
        loseTheService();
        ResumeMonitor *monitor = ResumeMonitor::instance();
        QSignalSpy resumed(monitor, &ResumeMonitor::resumed);
        // Still offline, or online as it already was: nothing to retry yet.
        monitor->handle_reachability(QNetworkInformation::Reachability::Disconnected);
        monitor->handle_reachability(QNetworkInformation::Reachability::Disconnected);
        QVERIFY(resumed.isEmpty());
        QVERIFY(view(1)->retry_pending());
        monitor->handle_reachability(QNetworkInformation::Reachability::Online);
        QCOMPARE(resumed.size(), 1);
        QVERIFY(!view(1)->retry_pending());
        QVERIFY(waitForClient(view(1)->page()));
        monitor->handle_reachability(QNetworkInformation::Reachability::Online);
        QCOMPARE(resumed.size(), 1);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestIdleAccounts)
#include "TestIdleAccounts.moc"
