#include "DialogAnswerer.h"
#include "FakeScreenSaver.h"
#include "LockPassword.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/Accounts.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/settings/AssetEditorDialog.h"
#include "gui/settings/PageCustomizations.h"
#include "gui/settings/PageDebugging.h"
#include "gui/settings/PageGeneral.h"
#include "gui/settings/Settings.h"
#include "gui/window/LockScreen.h"
#include "gui/window/MainWindow.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "ui_MainWindow.h"
#include "ui_PageCustomizations.h"
#include "ui_PageGeneral.h"
#include "webengine/WebView.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

using namespace WebEngineTest;

namespace {
const QString PASSWORD = QStringLiteral("s3cret lock");
}

// The lock coming, from the idle time or the desktop's screen lock, while
// a menu or a modal dialog is open over the window: the menu and the dialog
// close without an answer to act on, the settings panel goes only once the
// dialog's loop has ended, and nothing is deleted while locked.
class TestLockOverDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<FakeScreenSaver> m_saver;
    AppLock *m_lock = AppLock::instance();
    QDateTime m_now = QDateTime::fromString(QStringLiteral("2026-12-17T09:00:00Z"), Qt::ISODate);

    // Locks as the row says: the idle time running out (the poll sees it),
    // or the desktop locking its screen (the signal comes over the bus).
    void lockBy(const QString &source)
    {
        if (source == u"idle")
            m_now = m_now.addSecs(61);
        else
            m_saver->set_active(true);
    }

    PageButton *deletableButton() const
    {
        for (PageButton *button : std::as_const(m_window->browser->page_buttons)) {
            if (button->user() && button->user()->id() != User::USER_DEFAULT)
                return button;
        }
        return nullptr;
    }

    // The account's menu, opened as a right click opens it.
    QMenu *openAccountMenu()
    {
        PageButton *button = deletableButton();
        if (!button)
            return nullptr;
        const QPoint inside(button->width() / 2, button->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inside, button->mapToGlobal(inside));
        QApplication::sendEvent(button, &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    static QAction *deleteEntry(QMenu *menu)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Delete")
                return action;
        }
        return nullptr;
    }

    template<typename Page> Page *openPage()
    {
        m_window->open_settings();
        auto *page = m_window->app_settings->findChild<Page *>();
        if (page)
            m_window->app_settings->switch_to_page(page);
        return page;
    }

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        startFakeClient(this);
        TestSupport::completeOnboarding();
        // The program's own file dialog, which a test can see and answer.
        SettingsManager::set(QStringLiteral("system/DontUseNativeDialog"), true);
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_lock->set_clock([this] { return m_now; });
        m_saver = std::make_unique<FakeScreenSaver>();
        QVERIFY(m_saver->start());

        QVERIFY(TestSupport::set_lock_password(PASSWORD));
        m_lock->set_idle_poll(std::chrono::milliseconds(20));
        m_lock->set_idle_minutes(1);

        m_window = WindowFixture::open(WindowFixture::Options().loadSettings().size(1000, 700).exposed());
        QVERIFY(m_window);
        QVERIFY(deletableButton());

        // Both ways of locking are heard before any dialog depends on them.
        for (const QString &source : {QStringLiteral("idle"), QStringLiteral("desktop")}) {
            lockBy(source);
            QTRY_VERIFY_WITH_TIMEOUT(m_lock->is_locked(), 30000);
            init();
        }
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_saver.reset();
    }

    void init()
    {
        if (!m_lock->is_locked())
            return;
        m_saver->set_active(false);
        m_lock->unlock(PASSWORD);
        QTRY_VERIFY_WITH_TIMEOUT(!m_lock->is_locked(), 30000);
    }

    void aLockOverAModalDialog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("source");
        for (const char *path :
             {"folder chooser", "asset editor", "settings question", "account deletion question"}) {
            for (const char *source : {"idle", "desktop"})
                QTest::addRow("%s, %s lock", path, source)
                    << QString::fromLatin1(path) << QString::fromLatin1(source);
        }
    }

    // The dialog is closed unanswered, the panel that owned it goes after
    // the dialog's loop has ended (not under it), and what the dialog was
    // about is as it was.
    void aLockOverAModalDialog()
    {
        QFETCH(QString, path);
        QFETCH(QString, source);

        std::function<void()> open;
        std::function<bool()> untouched;
        QSignalSpy removed(Accounts::instance(), &Accounts::removed);
        if (path == u"folder chooser") {
            auto *page = openPage<PageGeneral>();
            QVERIFY(page);
            const QString before = SettingsManager::get(QStringLiteral("system/download_path")).toString();
            open = [page] { page->ui->btn_path_download->click(); };
            untouched = [before] {
                return SettingsManager::get(QStringLiteral("system/download_path")).toString() == before;
            };
        } else if (path == u"asset editor") {
            auto *page = openPage<PageCustomizations>();
            QVERIFY(page);
            QTRY_VERIFY(page->ui->btn_css_create->isEnabled());
            const int files = page->ui->css_files->rowCount();
            open = [page] { page->ui->btn_css_create->click(); };
            untouched = [this, files] {
                auto *fresh = m_window->app_settings->findChild<PageCustomizations *>();
                return fresh && fresh->ui->css_files->rowCount() == files;
            };
        } else if (path == u"settings question") {
            auto *page = openPage<PageDebugging>();
            QVERIFY(page);
            const QString report = QDir(page->debug_logs_path->text()).filePath(QStringLiteral("kept.zip"));
            QFile file(report);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("PK");
            file.close();
            open = [page] { page->btn_delete_all_debug_logs->click(); };
            untouched = [report] { return QFile::exists(report); };
        } else {
            QMenu *menu = openAccountMenu();
            QVERIFY(menu);
            QAction *entry = deleteEntry(menu);
            QVERIFY(entry);
            open = [entry] { entry->trigger(); };
            untouched = [&removed] { return removed.isEmpty(); };
        }
        const QPointer<Settings> panel = m_window->app_settings;
        const int views = int(m_window->browser->web_views().size());

        // Locked from inside the dialog's loop, as soon as it shows. A
        // dialog the lock left open is closed after a while, so that the
        // test goes on to fail instead of waiting for a person.
        auto shown = std::make_shared<QPointer<QDialog>>();
        auto leftOpen = std::make_shared<bool>(false);
        auto seen = DialogAnswerer::next<QDialog>(
            [this, shown, leftOpen, source](QDialog *dialog) {
                *shown = dialog;
                lockBy(source);
                QTimer::singleShot(20000, dialog, [dialog, leftOpen] {
                    if (dialog->isVisible()) {
                        *leftOpen = true;
                        dialog->reject();
                    }
                });
            },
            30000);
        QTimer::singleShot(0, m_window.get(), open);
        QTRY_VERIFY_WITH_TIMEOUT(m_lock->is_locked(), 30000);
        QVERIFY(*seen);
        QVERIFY(!*leftOpen);
        // Closed by the lock, and gone with the call that opened it.
        QTRY_VERIFY_WITH_TIMEOUT(!*shown, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel, 30000);
        QVERIFY(!m_window->app_settings);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->lock_screen);
        QCOMPARE(int(m_window->browser->web_views().size()), views);

        // The window goes on working: unlocked, the settings open afresh,
        // and show that the dialog's business was left alone.
        init();
        m_window->open_settings();
        QVERIFY(m_window->app_settings);
        QVERIFY(untouched());
        m_window->close_settings();
    }

    void aMenuLeftOpen_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("idle lock") << QStringLiteral("idle");
        QTest::newRow("desktop lock") << QStringLiteral("desktop");
    }

    // The account's menu closes at the lock, and its Delete, reached all
    // the same, asks nothing and deletes nothing.
    void aMenuLeftOpen()
    {
        QFETCH(QString, source);
        QPointer<QMenu> menu = openAccountMenu();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QAction *entry = deleteEntry(menu);
        QVERIFY(entry);

        lockBy(source);
        QTRY_VERIFY_WITH_TIMEOUT(m_lock->is_locked(), 30000);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!menu || !menu->isVisible());

        // A question would be answered Yes, as it was by the one who found
        // the menu open; the entry's call returning is the barrier.
        QSignalSpy removed(Accounts::instance(), &Accounts::removed);
        bool asked = false;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&asked] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked = true;
                box->button(QMessageBox::Yes)->click();
            }
        });
        answerer.start();
        bool returned = false;
        QTimer::singleShot(0, this, [&returned, target = QPointer<QAction>(entry)] {
            if (target)
                target->trigger();
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned, 30000);
        answerer.stop();
        QVERIFY(!asked);
        QVERIFY(removed.isEmpty());
        QVERIFY(deletableButton());
        QCOMPARE(int(m_window->browser->web_views().size()), 2);
        // The service itself refuses, whoever asks.
        QVERIFY(!Accounts::remove(deletableButton()->user()));
        QVERIFY(removed.isEmpty());
    }

    // Yes pressed on the deletion question after the lock came (the same
    // moment, or a click already on its way) is no answer.
    void anAnswerAfterTheLockIsNoAnswer()
    {
        QMenu *menu = openAccountMenu();
        QVERIFY(menu);
        QAction *entry = deleteEntry(menu);
        QVERIFY(entry);
        QSignalSpy removed(Accounts::instance(), &Accounts::removed);
        auto seen = DialogAnswerer::next<QMessageBox>(
            [this](QMessageBox *box) {
                m_lock->lock();
                box->button(QMessageBox::Yes)->click();
            },
            30000);
        QTimer::singleShot(0, m_window.get(), [entry] { entry->trigger(); });
        QTRY_VERIFY_WITH_TIMEOUT(*seen, 30000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_lock->is_locked());
        QVERIFY(removed.isEmpty());
        QVERIFY(deletableButton());
    }

    // Started with the clock an hour behind the next try the file holds:
    // the lock screen counts down from a minute at most, then takes the
    // password.
    void aClockSetBackWaitsAMinuteAtMost()
    {
        SettingsManager::set(QStringLiteral("lock/failures"), 9);
        SettingsManager::set(QStringLiteral("lock/next_try"),
                             m_now.addSecs(3600).toUTC().toString(Qt::ISODateWithMs));
        m_lock->lock();
        LockScreen *screen = m_window->lock_screen;
        QCOMPARE(screen->message->text(), QStringLiteral("Too many wrong passwords. Try again in 60 s."));
        QVERIFY(!screen->password->isEnabled());
        m_now = m_now.addSecs(30);
        QTRY_COMPARE(screen->message->text(), QStringLiteral("Too many wrong passwords. Try again in 30 s."));
        QVERIFY(!screen->password->isEnabled());
        m_now = m_now.addSecs(30);
        QTRY_VERIFY(screen->password->isEnabled());
        QVERIFY(screen->message->text().isEmpty());
        init();
        QCOMPARE(m_lock->failures(), 0);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestLockOverDialogs)
#include "TestLockOverDialogs.moc"
