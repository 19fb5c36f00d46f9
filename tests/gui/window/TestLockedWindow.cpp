/*
 * Drives a real main window with two accounts through locking and unlocking, and checks what can
 * still be reached: pixels on screen, the accessibility tree, the tray menu, keyboard focus,
 * notifications and the way out of the program. The tests share one window, one lock and a clock
 * they move by hand, and Qt Test runs them in the order declared. The first one sets the password
 * through the settings page, and the later ones depend on that. init() opens a lock left closed,
 * and lockedAtStart() replaces the window, which the last test then uses.
 */
#include "FakeScreenSaver.h"
#include "MessageBoxAnswerer.h"
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/AccountStates.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/settings/PageLock.h"
#include "gui/settings/Settings.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/LockScreen.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "notifications/IconRenderer.h"
#include "resources/TrayIcon.h"
#include "ui_MainWindow.h"
#include "webengine/WebView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

namespace {
// Typed key by key, and also searched for in the written settings, so it has to be a text that
// would not turn up there by chance.
const QString PASSWORD = QStringLiteral("s3cret lock");
// What the fake client paints over its whole page in these tests: no part
// of the program draws this colour.
const QRgb CLIENT_COLOUR = qRgb(255, 0, 255);
} // namespace

// The real window with two accounts on the fake client, locked and
// unlocked as a user does; notifications go to the fake service on the
// private session bus.
class TestLockedWindow : public QObject
{
    Q_OBJECT

private:
    QProcess m_notifications;
    QProcess m_accessibilityBus;
    std::unique_ptr<MainWindow> m_window;
    // Borrowed from the browser inside m_window, in account order. The pointers are of no use once
    // the window goes, so closeWindow() clears the list and whoever opens a window fills it again.
    QList<WebView *> m_views;
    // The time the lock reads through set_clock(). It stands still until a test adds seconds, so
    // waits and idle minutes pass without real waiting.
    QDateTime m_now = QDateTime::fromString(QStringLiteral("2026-12-17T09:00:00Z"), Qt::ISODate);
    // One instance for the whole program: it outlives the window, and options set on it carry over
    // from test to test, which is why the tests put them back.
    AppLock *m_lock = AppLock::instance();

    // Reports failure as a bool, because a QVERIFY in here would leave this helper and not the
    // test that called it.
    bool openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        m_window->load_settings();
        m_window->resize(1000, 700);
        m_window->show();
        // clientPixels() reads the screen itself, so the window has to be really on it first.
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        m_views = m_window->browser->web_views();
        for (WebView *view : std::as_const(m_views)) {
            if (!waitForClient(view->page()))
                return false;
            // Fixed to all four edges and stacked on top, the cover fills the view whatever the
            // page shows. The closing `true` gives the script a plain result instead of the
            // element appended.
            js(view->page(),
               QStringLiteral(
                   "var cover = document.createElement('div');"
                   "cover.style.cssText = 'position:fixed;inset:0;background:#ff00ff;z-index:99999';"
                   "document.body.appendChild(cover); true"));
        }
        return true;
    }

    void closeWindow()
    {
        if (!m_window)
            return;
        WindowFixture::close(m_window);
        m_views.clear();
        // Objects released with deleteLater() would otherwise wait for the event loop; they go
        // now, before lockedAtStart() builds the next window or the services end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Pixels of the client's colour in a screenshot of the window, as
    // another program on the desktop would take it.
    int clientPixels()
    {
        QCoreApplication::processEvents();
        // In RGB32 each pixel is one QRgb, which is what lets the loop read a scan line as an
        // array, whatever format the screen has.
        const QImage shot = m_window->screen()
                                ->grabWindow(m_window->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        int found = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            // The limits leave some room for colour rounding: (250, 5, 250) counts, (240, 0, 255)
            // does not.
            for (int x = 0; x < shot.width(); ++x)
                found += qRed(line[x]) > 240 && qGreen(line[x]) < 16 && qBlue(line[x]) > 240;
        }
        return found;
    }

    // What a screen reader finds of this program through the desktop's
    // accessibility bus: one line per object, "depth<TAB>role<TAB>name".
    // Empty until the program has joined the bus's registry.
    QStringList screenReaderView()
    {
        QProcess walk;
        // A walk that cannot start ends up as NotRunning too, and comes out below as an empty
        // list.
        walk.start(QStringLiteral(TAVELO_ATSPI_WALK));
        // The program answers the walk from its event loop, which waiting runs.
        if (!QTest::qWaitFor([&] { return walk.state() == QProcess::NotRunning; }, 60000)) {
            // A walk that hangs is ended before `walk` leaves scope. The empty answer means "not
            // found" to documentReachable(), which tries again while its own time lasts.
            walk.kill();
            walk.waitForFinished();
            return {};
        }
        const QStringList lines = QString::fromUtf8(walk.readAllStandardOutput()).split(u'\n');
        QStringList ours;
        bool inside = false;
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            // Drops what is not an object, such as the empty piece after the last line break.
            if (fields.size() < 3)
                continue;
            // Depth 1 begins another application, so the flag is decided here and holds for the
            // deeper lines that follow. With depths 1 (ours), 2, 3, 1 (another), 2, the first
            // three lines are kept.
            if (fields.at(0) == u"1")
                inside
                    = fields.at(1) == u"application" && fields.at(2) == QCoreApplication::applicationName();
            if (inside)
                ours << line;
        }
        return ours;
    }

    // Whether a screen reader reaches a web page in the window: walked until
    // the window itself is found, so an empty answer never passes.
    bool documentReachable()
    {
        QStringList view;
        if (!QTest::qWaitFor(
                [&] {
                    view = screenReaderView();
                    // The application's own line and at least two objects below it; the
                    // application alone would say nothing about the window's content.
                    return view.size() > 2;
                },
                30000)) {
            // qFail() records the failure but does not leave the function. Returning true then
            // also stops a test that expects no document to be reachable.
            QTest::qFail("the screen reader's walk never found the window", __FILE__, __LINE__);
            return true;
        }
        // The bridge's name for a web page's root ("document web" in the
        // registry's own list).
        return std::any_of(view.cbegin(), view.cend(), [](const QString &line) {
            const QString role = line.section(u'\t', 1, 1);
            return role == u"web document" || role == u"document web";
        });
    }

    // The lock screen's answer: types `password` and presses Enter.
    void answer(const QString &password)
    {
        LockScreen *screen = m_window->lock_screen;
        // The field is disabled during the wait after wrong answers. If it stays so, this macro
        // fails the test but leaves just this helper, with nothing typed.
        QTRY_VERIFY(screen->password->isEnabled());
        screen->password->setFocus();
        QTest::keyClicks(screen->password, password);
        QTest::keyClick(screen->password, Qt::Key_Return);
    }

    // Goes through the lock screen as a user would, and waits because the lock may open some time
    // after Enter. Returns false if it is still closed after ten seconds.
    bool unlock()
    {
        answer(PASSWORD);
        return QTest::qWaitFor([this] { return !m_lock->is_locked(); }, 10000);
    }

    // Goes by visibility alone: an entry that is shown but disabled is listed too, so a locked
    // menu has to hide what it withholds.
    QStringList trayMenu() const
    {
        QStringList shown;
        for (QAction *action : SysTrayManager::instance()->tray_icon().contextMenu()->actions()) {
            if (action->isVisible() && !action->isSeparator())
                shown << action->text();
        }
        return shown;
    }

    // findChildren() returns labels whether shown or not, so the container's visibility is checked
    // first. It also counts as not visible when the lock screen is not the page shown.
    QStringList lockScreenCounts() const
    {
        QStringList rows;
        if (!m_window->lock_screen->counts->isVisible())
            return rows;
        for (QLabel *row : m_window->lock_screen->counts->findChildren<QLabel *>())
            rows << row->text();
        return rows;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startAccessibilityBus(m_accessibilityBus));
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(startFake(m_notifications, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                          QStringLiteral("org.freedesktop.Notifications")));
        startFakeClient(this);
        TestSupport::completeOnboarding();
        // Both accounts have to exist before openWindow(), as the tests take a view for each from
        // m_views, at 0 and 1.
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_lock->set_clock([this] { return m_now; });
        QVERIFY(openWindow());
    }

    void cleanupTestCase()
    {
        // The window goes before the services it talks to.
        closeWindow();
        for (QProcess *process : {&m_notifications, &m_accessibilityBus}) {
            process->terminate();
            // terminate() merely asks; waiting keeps the QProcess members from being destroyed
            // with their programs still running.
            process->waitForFinished();
        }
    }

    void init()
    {
        if (m_lock->is_locked()) {
            // A test that failed may have left the lock in the wait after wrong answers. Moving
            // the clock by the longest wait makes the field take input again, which unlock()
            // needs.
            m_now = m_now.addSecs(AppLock::MAX_WAIT_SECONDS);
            QVERIFY(unlock());
        }
    }

    // Set on the settings page, locked by the shortcut: nothing of the
    // accounts on screen or to a screen reader; the password opens it again.
    void theShortcutLocksAndHidesEverything()
    {
        m_window->ui->actionSettings->trigger();
        QVERIFY(m_window->app_settings);
        auto *page = m_window->app_settings->findChild<PageLock *>();
        QVERIFY(page);
        m_window->app_settings->switch_to_page(page);
        // Without a password there is nothing to lock with, so the options and the Lock action
        // start disabled.
        QVERIFY(!page->options->isEnabled());
        QVERIFY(!m_window->ui->actionLock->isEnabled());

        QTest::keyClicks(page->new_password, PASSWORD);
        // One character more than the first field, to get the mismatch; the lock has to stay off
        // after it.
        QTest::keyClicks(page->repeat_password, PASSWORD + u'!');
        page->btn_set_password->click();
        QCOMPARE(page->status->text(), QStringLiteral("The two new passwords differ."));
        QVERIFY(!m_lock->is_enabled());
        // Just this field is typed again, so the page has to keep the first one after a mismatch.
        page->repeat_password->clear();
        QTest::keyClicks(page->repeat_password, PASSWORD);
        page->btn_set_password->click();
        QTRY_COMPARE(page->status->text(), QStringLiteral("The password is set."));
        QVERIFY(m_lock->is_enabled());
        QVERIFY(page->options->isEnabled());
        QVERIFY(m_window->ui->actionLock->isEnabled());
        // Brings pending settings to disk, so that the search below sees what is really stored.
        SettingsManager::flush();
        const QByteArray written = TestSupport::everythingWritten();
        // The marker that begins an encoded Argon2id hash. Finding it also shows that the search
        // for the plain password looks at the right data.
        QVERIFY(written.contains("$argon2id$"));
        QVERIFY(!written.contains(PASSWORD.toUtf8()));
        m_window->close_settings();

        // What a lock must take away is there first.
        QTRY_VERIFY(clientPixels() > 1000);
        QVERIFY(documentReachable());
        const QStringList unlockedMenu
            = {QStringLiteral("Show"), QStringLiteral("Lock"), QStringLiteral("Settings"),
               QStringLiteral("Donation"), QStringLiteral("Quit")};
        QCOMPARE(trayMenu(), unlockedMenu);

        // Typed where the user types: into the shown account's page.
        m_window->activateWindow();
        // QApplication::focusWidget() is null until a window of the program is active.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_views.at(0)->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        // Qt WebEngine may hand the focus to a widget of its own inside the view, so either one
        // will do.
        QVERIFY(m_views.at(0)->isAncestorOf(QApplication::focusWidget())
                || QApplication::focusWidget() == m_views.at(0));
        // Sent to the widget that holds the page's focus and not to the window: the shortcut has
        // to work while the user is typing in a chat.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
        // Checked without waiting: the lock has to be on when the key press returns. The
        // screenshot below is retried, since repainting the screen takes time.
        QVERIFY(m_lock->is_locked());
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        for (WebView *view : std::as_const(m_views))
            QVERIFY(!view->isVisible());
        QTRY_COMPARE(clientPixels(), 0);
        QVERIFY(!documentReachable());
        QCOMPARE(QApplication::focusWidget(), m_window->lock_screen->password);

        // Nothing reaches an account, its content or the settings.
        QCOMPARE(trayMenu(), (QStringList {QStringLiteral("Unlock"), QStringLiteral("Quit")}));
        // Separators are passed over, since their enabled state means nothing to a user.
        for (QAction *action : m_window->ui->menuUsers->actions() + m_window->ui->menuChat->actions()
                 + QList<QAction *> {m_window->ui->actionSettings, m_window->ui->actionGrid_view,
                                     m_window->ui->actionOpen_DevTools})
            QVERIFY2(action->isSeparator() || !action->isEnabled(), qPrintable(action->text()));
        QTest::keyClick(m_window.get(), Qt::Key_2, Qt::ControlModifier);
        QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier);
        // Called directly, past the disabled action, so the refusal has to come from the window
        // itself.
        m_window->show_settings();
        QVERIFY(!m_window->app_settings);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);

        answer(QStringLiteral("not it"));
        QTRY_COMPARE(m_window->lock_screen->message->text(), QStringLiteral("Wrong password."));
        QVERIFY(m_lock->is_locked());
        QVERIFY(unlock());
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->browser);
        QCOMPARE(m_window->browser->current_webview(), m_views.at(0));
        QTRY_VERIFY(clientPixels() > 1000);
        QVERIFY(documentReachable());
        QVERIFY(m_window->ui->actionSettings->isEnabled());
        QCOMPARE(trayMenu(), unlockedMenu);
    }

    // After three wrong answers the field waits, counting down.
    void wrongAnswersShowTheWait()
    {
        m_lock->lock();
        // Enter in the empty field is no answer: three wrong ones still follow
        // before the wait.
        QTest::keyClick(m_window->lock_screen->password, Qt::Key_Return);
        for (int i = 0; i < AppLock::FREE_TRIES; ++i) {
            answer(QStringLiteral("wrong"));
            // Each answer is counted before the next is typed, so the three are three separate
            // failures.
            QTRY_COMPARE(m_lock->failures(), i + 1);
        }
        LockScreen *screen = m_window->lock_screen;
        QTRY_COMPARE(screen->message->text(), QStringLiteral("Too many wrong passwords. Try again in 2 s."));
        QVERIFY(!screen->password->isEnabled());
        // The clock stands still between these steps, so the text cannot run ahead of the test: 2
        // s left, then 1 s, then the field is enabled.
        m_now = m_now.addSecs(1);
        QTRY_COMPARE(screen->message->text(), QStringLiteral("Too many wrong passwords. Try again in 1 s."));
        m_now = m_now.addSecs(1);
        QTRY_VERIFY(screen->password->isEnabled());
        QVERIFY(screen->message->text().isEmpty());
        QVERIFY(unlock());
        // The right password clears the count, so the next test starts with all its free tries.
        QCOMPARE(m_lock->failures(), 0);
    }

    void idleTimeAndTheScreenSaverLock()
    {
        // A short poll lets the lock notice the moved clock within milliseconds: the limit is one
        // minute, and 61 seconds pass at once.
        m_lock->set_idle_poll(std::chrono::milliseconds(20));
        m_lock->set_idle_minutes(1);
        m_now = m_now.addSecs(61);
        QTRY_VERIFY(m_lock->is_locked());
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        // Put back before unlocking, so that the one-minute limit does not follow the shared lock
        // into later tests.
        m_lock->set_idle_minutes(0);
        QVERIFY(unlock());

        FakeScreenSaver saver;
        QVERIFY(saver.start());
        saver.set_active(true);
        QTRY_VERIFY(m_lock->is_locked());
        QTRY_COMPARE(clientPixels(), 0);
        // The screen saver is still active here, so the unlock has to hold even though the saver
        // has not ended.
        QVERIFY(unlock());
    }

    // The counts on the lock screen and the tray follow the option.
    void countsWhileLockedFollowTheOption()
    {
        js(m_views.at(1)->page(), QStringLiteral("fixtureSetUnread(3); true"));
        // The count has to have arrived before the lock, so that the lock screen's first list
        // already shows it.
        QTRY_COMPARE(AccountStates::instance()->total(), 3);
        SysTrayManager::instance()->action(QStringLiteral("lock"))->trigger();
        QVERIFY(m_lock->is_locked());
        // Account 1 has nothing unread and gets no row; it appears once its count is 1.
        QCOMPARE(lockScreenCounts(), QStringList {QStringLiteral("Account 2: 3 unread")});
        js(m_views.at(0)->page(), QStringLiteral("fixtureSetUnread(1); true"));
        QTRY_COMPARE(
            lockScreenCounts(),
            (QStringList {QStringLiteral("Account 1: 1 unread"), QStringLiteral("Account 2: 3 unread")}));
        // Icons cannot be compared directly, so both are drawn at the same size and their pixels
        // compared.
        const auto picture = [](const QIcon &icon) { return icon.pixmap(64, 64).toImage(); };
        // The tray shows the sum over the accounts: 1 + 3 = 4.
        QCOMPARE(picture(SysTrayManager::instance()->tray_icon().icon()),
                 picture(TrayIcon::getIcon(TrayIcon::Type::Default, 4)));

        m_lock->set_show_counts(false);
        QVERIFY(lockScreenCounts().isEmpty());
        // Drawn as for 0, although the accounts still hold 4 unread between them.
        QCOMPARE(picture(SysTrayManager::instance()->tray_icon().icon()),
                 picture(TrayIcon::getIcon(TrayIcon::Type::Default, 0)));
        // Counting goes on behind the lock.
        js(m_views.at(0)->page(), QStringLiteral("fixtureSetUnread(0); true"));
        // Account 1 drops to 0 while the counts are hidden, leaving 0 + 3. The row for Account 2
        // alone then shows that the list was brought up to date.
        QTRY_COMPARE(AccountStates::instance()->total(), 3);
        m_lock->set_show_counts(true);
        QCOMPARE(lockScreenCounts(), QStringList {QStringLiteral("Account 2: 3 unread")});
        QVERIFY(unlock());
        // Back to no unread messages, as the test found it.
        js(m_views.at(1)->page(), QStringLiteral("fixtureSetUnread(0); true"));
    }

    // A notification while locked says a message came, and from which
    // account, nothing more; its click brings the lock screen, and the
    // account after the unlock.
    void notificationsWhileLockedTellNothing()
    {
        m_lock->lock();
        // The fake service may hold notifications from before, so the new one is found by the
        // growth of the list.
        const qsizetype before = sentNotifications().size();
        raiseNotification(m_views.at(1)->page(), QStringLiteral("Ana"), QStringLiteral("See you at 8"),
                          QStringLiteral("chat-ana"));
        QTRY_COMPARE(sentNotifications().size(), before + 1);
        const QJsonObject sent = sentNotifications().last().toObject();
        QCOMPARE(sent.value(QStringLiteral("summary")).toString(), QStringLiteral("New message — Account 2"));
        QCOMPARE(sent.value(QStringLiteral("body")).toString(), QString());
        QCOMPARE(
            sent.value(QStringLiteral("hints")).toObject().value(QStringLiteral("image-path")).toString(),
            IconRenderer::default_icon());

        // Hidden first, so that the click has to bring the window back as well as the lock screen.
        m_window->hide();
        // "default" is the action a desktop sends for a click on the notification itself. D-Bus is
        // strict about argument types, hence the uint for an id read from JSON.
        fakeNotificationsControl().call(QStringLiteral("Invoke"),
                                        uint(sent.value(QStringLiteral("id")).toInt()),
                                        QStringLiteral("default"));
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        QVERIFY(m_lock->is_locked());
        QVERIFY(unlock());
        // The account clicked is kept through the lock and comes to the front with the unlock.
        QCOMPARE(m_window->browser->current_webview(), m_views.at(1));
    }

    // Chosen, the lock is on before the window is first shown.
    void lockedAtStart()
    {
        closeWindow();
        m_lock->set_lock_at_start(true);
        // The option is read at the start, so it has to be set before this call, and the lock has
        // to be on before the window is built.
        AppLock::start();
        QVERIFY(m_lock->is_locked());
        // Built by hand, because openWindow() shows the window before anything can be checked;
        // here the lock screen has to be the current page before show().
        m_window = std::make_unique<MainWindow>();
        m_window->load_settings();
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_views = m_window->browser->web_views();
        // The accounts are loaded behind the lock, though neither view is visible.
        QCOMPARE(m_views.size(), 2);
        for (WebView *view : std::as_const(m_views))
            QVERIFY(!view->isVisible());
        QVERIFY(!documentReachable());
        QVERIFY(unlock());
        QVERIFY(waitForClient(m_views.at(0)->page()));
        QVERIFY(documentReachable());
        // The lock outlives this test, so the option is turned off again.
        m_lock->set_lock_at_start(false);
    }

    // The tray's Quit while locked ends the program without the close
    // question (which would show over the lock screen).
    void quittingWhileLockedAsksNothing()
    {
        // With the question switched on, its absence below is owed to the lock and not to the
        // setting.
        SettingsManager::set(QStringLiteral("system/confirm_on_close"), true);
        m_lock->lock();
        std::shared_ptr<MessageBoxAnswerer::Answer> box;
        // Run from inside exec(): a quit asked for before the loop starts would have no effect.
        // `box` is therefore set by the time exec() returns.
        QTimer::singleShot(0, qApp, [&] {
            // Should the question appear after all, it is answered No and `answered` tells of it.
            box = MessageBoxAnswerer::answerNext(QMessageBox::No, 3000);
            SysTrayManager::instance()->action(QStringLiteral("exit"))->trigger();
        });
        QTimer guard;
        guard.setSingleShot(true);
        // If nothing ends the loop within ten seconds, this does so with -1, and the comparison
        // with 0 fails instead of the test hanging.
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!box->answered);
        QVERIFY(m_window->quit_requested());
        SettingsManager::remove(QStringLiteral("system/confirm_on_close"));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestLockedWindow)
#include "TestLockedWindow.moc"
