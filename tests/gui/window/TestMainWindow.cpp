/*
 * Drives the main window and its browser, account menu, tray, settings and clipboard handling from
 * the outside and checks what each user action leaves behind. A typical test stores settings and
 * account rows first, opens a window through WindowFixture, acts on widgets or calls window
 * methods, then compares widgets, the database and the state of the fake client's pages. Results
 * that arrive from a page or an animation are polled with the QTRY macros, while those that must
 * hold at once are compared directly. Settings and the database are shared by the whole process,
 * so init() resets them before each test and no test relies on another.
 */
#include "MessageBoxAnswerer.h"
#include "WebEngineTest.h"
#include "WindowActivation.h"
#include "WindowFixture.h"

#include "accounts/AccountStates.h"
#include "accounts/Accounts.h"
#include "config/Database.h"
#include "config/SettingsManager.h"
#include "gui/accounts/AccountGrid.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/ClickableLabel.h"
#include "gui/accounts/PageButton.h"
#include "gui/dialogs/AccountChooserDialog.h"
#include "gui/dialogs/ShortcutsDialog.h"
#include "gui/settings/Settings.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "resources/TrayIcon.h"
#include "resources/UserIcon.h"
#include "theme/ThemeManager.h"
#include "ui_Browser.h"
#include "ui_MainWindow.h"
#include "ui_ShortcutsDialog.h"
#include "webengine/AccountProfile.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QAccessible>
#include <QActionGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QParallelAnimationGroup>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// Qt Test runs the private slots in the order they are declared, with init() before each one and
// before each data row. The tests read members such as ui, page_buttons and isSelected directly,
// so renaming those breaks this class as well.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase() and left alone by init(), so the same server answers for the
    // whole run.
    LoopbackServer *m_server = nullptr;

    // Flattens the Users menu into one string per entry, so that a single comparison covers order,
    // labels and shortcuts. A separator becomes "|", and the third account appears as "Account
    // 3=Ctrl+3".
    static QStringList usersMenu(MainWindow *window)
    {
        QStringList entries;
        for (QAction *action : window->ui->menuUsers->actions()) {
            // The text is the raw one, with "&" still doubled. The shortcut is in Qt's portable
            // form, so the expected strings do not depend on the language of the desktop.
            entries << (action->isSeparator() ? QStringLiteral("|")
                                              : action->text() + u'=' + action->shortcut().toString());
        }
        return entries;
    }

    // Two QIcon objects cannot be compared, so both sides are drawn at the same size and brought
    // to the same pixel format. QImage then compares them by content.
    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // Fills the database before a window is opened, so that the window finds the accounts at its
    // start. The numbers in `disabled` count from 1: makeAccounts(3, {2}) makes three accounts and
    // switches off the second.
    static void makeAccounts(int count, const QList<int> &disabled = {})
    {
        for (int i = 1; i <= count; ++i) {
            // The names stay empty, which is why the tests expect labels such as "Account 2". Only
            // the first account is given the default icon.
            const UserPtr user
                = User::create_new_user(QString(), i == 1 ? UserIcon::ICON_DEFAULT : QString());
            if (disabled.contains(i))
                user->setEnable(false);
        }
    }

    // Reads the text of the toast inside the page. With no toast there the script falls back to an
    // empty object and then to an empty string, so callers can poll this until the text appears.
    static QString toastText(WebView *view)
    {
        return js(view->page(),
                  QStringLiteral("(document.querySelector('[data-tavelo-toast]') || {}).textContent || ''"))
            .toString();
    }

    // Runs the event loop as the program does; `action` runs inside it. Gives
    // the exit status, or -1 when the loop was still running after `timeoutMs`.
    static int runLoop(const std::function<void()> &action, int timeoutMs = 4000)
    {
        // Queued and not called directly, because a quit requested before exec() has started would
        // have no effect and the loop would run until the guard ends it.
        QTimer::singleShot(0, qApp, action);
        // The guard is local, so it dies with this call and cannot end a loop started by a later
        // one.
        QTimer guard;
        guard.setSingleShot(true);
        // An ordinary quit gives 0, so -1 can be told apart from it and means that nothing asked
        // the program to end.
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
        guard.start(timeoutMs);
        return QCoreApplication::exec();
    }

private slots:
    void initTestCase()
    {
        m_server = startFakeClient(this);
        // Otherwise Qt would end the loop by itself when the last window closes, and a 0 from
        // runLoop() would not prove that the program's own quit was reached.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // The order matters: what the previous test left behind is stopped and destroyed first, and
    // only then are the settings and the database cleared for the next one.
    void init()
    {
        ThemeManager::stop();
        // Objects given to deleteLater() wait for an event loop to come round. Deleting them here
        // keeps their destructors from running in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsManager::reset();
        // On the first run there may be no file. remove() then just returns false, which is
        // ignored.
        QFile::remove(Database::DATABASE_FILE());
    }

    // Starts with an empty database, so the single account found afterwards was made by the start
    // itself.
    void theFirstStartMakesOneAccount()
    {
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        Browser *browser = window->browser;
        const QList<UserPtr> users = User::select();
        QCOMPARE(users.size(), 1);
        // The first account has a fixed text as its id while later ones have numbers such as "2".
        // Its button is nevertheless stored under 1.
        QCOMPARE(users.first()->id(), QStringLiteral("storage-whats"));
        QCOMPARE(users.first()->name(), QString());
        QCOMPARE(users.first()->icon(), UserIcon::ICON_DEFAULT);
        QCOMPARE(browser->page_buttons.keys(), QList<int> {1});
        QCOMPARE(browser->page_buttons.value(1)->objectName(), QStringLiteral("page_button_1"));
        QVERIFY(browser->page_buttons.value(1)->isSelected);
        QCOMPARE(browser->current_webview(), browser->web_views().first());
        QCOMPARE(usersMenu(window.get()),
                 (QStringList {QStringLiteral("New account=Ctrl+U"), QStringLiteral("|"),
                               QStringLiteral("Account 1=Ctrl+1")}));

        // The switch shows the account's name, here its stand-in, inside the page.
        browser->page_buttons.value(1)->click();
        QTRY_COMPARE(toastText(browser->web_views().first()), QStringLiteral("Account 1"));

        // The action column, top to bottom.
        QStringList column;
        // A layout item without a widget is the stretch between the buttons. Recording it too
        // means the comparison also fixes where the gap is.
        for (int i = 0; i < browser->ui->layout_2->count(); ++i) {
            if (QWidget *widget = browser->ui->layout_2->itemAt(i)->widget())
                column << widget->objectName();
            else
                column << QStringLiteral("spacer");
        }
        QCOMPARE(column,
                 (QStringList {QStringLiteral("btn_new_account"), QStringLiteral("spacer"),
                               QStringLiteral("btn_new_chat_number"), QStringLiteral("btn_new_chat"),
                               QStringLiteral("btn_grid_view"), QStringLiteral("line_2"),
                               QStringLiteral("btn_open_settings")}));
        for (QPushButton *button : browser->ui->settings_buttons_layout->findChildren<QPushButton *>())
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));

        // What a screen reader says for each sidebar button.
        const QList<QPair<QString, QString>> spoken = {
            {QStringLiteral("page_button_1"), QStringLiteral("Account 1")},
            {QStringLiteral("btn_new_account"), QStringLiteral("New account")},
            {QStringLiteral("btn_new_chat_number"), QStringLiteral("New conversation by the phone number")},
            {QStringLiteral("btn_new_chat"), QStringLiteral("New conversation")},
            {QStringLiteral("btn_grid_view"), QStringLiteral("Grid view")},
            {QStringLiteral("btn_open_settings"), QStringLiteral("Tavelo Settings")},
        };
        // The name is passed to QVERIFY2 so that a missing button is reported by its object name
        // and not just as a null pointer.
        for (const auto &[name, text] : spoken) {
            auto *button = browser->findChild<QPushButton *>(name);
            QVERIFY2(button, qPrintable(name));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), text);
        }
        WindowFixture::close(window);
    }

    // The first start makes one account and two clicks bring it to the limit of three. The next
    // click must leave both the buttons and the database rows at three.
    void addingStopsAtTheLimit()
    {
        SettingsManager::set(QStringLiteral("users/size"), QStringLiteral("3"));
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        Browser *browser = window->browser;
        browser->ui->btn_new_account->click();
        browser->ui->btn_new_account->click();
        QCOMPARE(browser->page_buttons.size(), 3);
        QCOMPARE(User::count_users(), 3);
        // A new account's page is made but not shown.
        QCOMPARE(browser->current_webview(), browser->web_views().first());

        // Has to be set up before the click, because the message box is opened and answered inside
        // click(). That is also why `answered` can be checked without waiting.
        auto box = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        browser->ui->btn_new_account->click();
        QVERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Information"));
        QCOMPARE(box->text,
                 QStringLiteral("Limit of 3 users reached.\nIt is not possible to create more users!"));
        QCOMPARE(browser->page_buttons.size(), 3);
        QCOMPARE(User::count_users(), 3);

        // The limit is raised with the window still open, and the next account is accepted. So the
        // limit is read each time an account is added and not once at the start.
        SettingsManager::set(QStringLiteral("users/size"), QStringLiteral("4"));
        browser->add_new_user();
        QCOMPARE(browser->page_buttons.size(), 4);
        QCOMPARE(usersMenu(window.get()).last(), QStringLiteral("Account 4=Ctrl+4"));
        WindowFixture::close(window);
    }

    // Removing the first account must not renumber the others: the keys, ids and labels 2 and 3
    // stay, and only the menu shortcuts move up.
    void deletingTheFirstAccount()
    {
        makeAccounts(3);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        Browser *browser = window->browser;
        WebView *first = browser->web_views().first();
        // The path and the user are taken now because the view goes away with its page, while the
        // checks below still need them.
        const QString storage = first->storage_path();
        const UserPtr firstUser = first->user;
        QVERIFY(QDir(storage).exists());

        // The page goes first, then the database row. The view is using the account's profile, so
        // its folder can disappear only after that.
        browser->delete_page(firstUser);
        firstUser->remove();
        QCOMPARE(browser->page_buttons.keys(), (QList<int> {2, 3}));
        // The deleted account was the one shown, so the next one has to take its place, with its
        // button selected.
        QCOMPARE(browser->current_webview()->user->id(), QStringLiteral("2"));
        QVERIFY(browser->page_buttons.value(2)->isSelected);
        // The folder is removed some time after remove() returns, so its absence is polled.
        QTRY_VERIFY(!QDir(storage).exists());

        // With accounts 2 and 3 left, the new one becomes 4. The freed 1 is not used again, and
        // the number is not the count of accounts, which is 3.
        browser->add_new_user();
        QCOMPARE(browser->page_buttons.keys(), (QList<int> {2, 3, 4}));
        QCOMPARE(browser->page_buttons.value(4)->user()->id(), QStringLiteral("4"));
        // Each goes by the label its button and its notifications carry; the
        // shortcuts follow the places in the menu.
        QCOMPARE(usersMenu(window.get()),
                 (QStringList {QStringLiteral("New account=Ctrl+U"), QStringLiteral("|"),
                               QStringLiteral("Account 2=Ctrl+1"), QStringLiteral("Account 3=Ctrl+2"),
                               QStringLiteral("Account 4=Ctrl+3")}));
        QCOMPARE(browser->page_buttons.value(2)->toolTip(), QStringLiteral("Account 2"));
        WindowFixture::close(window);
    }

    // A name is text, never markup or a keyboard mnemonic.
    void accountNamesAreShownAsTyped()
    {
        // Each part of the name can go wrong in its own way: "&" as a menu mnemonic, the tags as
        // rich text, and "%1" as a place marker if the name went through a chain of QString::arg()
        // calls.
        const QString name = QStringLiteral("R&D <b>Bold</b> 50%1");
        User::create_new_user(name, UserIcon::ICON_DEFAULT);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        // Index 2 is the first account, after "New account" and the separator.
        QAction *entry = window->ui->menuUsers->actions().at(2);
        QCOMPARE(entry->text(), QStringLiteral("R&&D <b>Bold</b> 50%1"));
        // Qt derives iconText() from the text with the mnemonic markers taken out, so getting the
        // name back shows that the doubled "&" stands for a single one.
        QCOMPARE(entry->iconText(), name);
        const QString tip = window->browser->page_buttons.value(1)->toolTip();
        QTextDocument shown;
        // The tooltip is parsed as HTML and turned back into plain text. It equals the name only
        // if the tags were escaped and are shown as characters.
        shown.setHtml(tip);
        // Qt guesses whether a tooltip is rich text. If it took this one for plain text, the user
        // would see the escape sequences.
        QVERIFY(Qt::mightBeRichText(tip));
        QCOMPARE(shown.toPlainText(), name);
        // The switch shows the whole name inside the page too.
        window->browser->page_buttons.value(1)->click();
        QTRY_COMPARE(toastText(window->browser->web_views().first()), name);
        WindowFixture::close(window);
    }

    // Disabled in an earlier run: no profile was made in this one.
    void deletingADisabledAccountRemovesItsProfile()
    {
        // Two runs share one database: the first creates the profile folders and disables the
        // account, the second deletes it without ever having opened its profile.
        makeAccounts(2);
        QString storage;
        QString cache;
        {
            auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
            QVERIFY(window);
            WebView *second = window->browser->web_views().at(1);
            storage = second->storage_path();
            cache = second->cachePath();
            // The pair is (cache, storage) and is worked out from the id alone. That it matches
            // the live view matters, because in the second run the view has no paths to offer.
            QCOMPARE(AccountProfile::profile_paths(QStringLiteral("2")), qMakePair(cache, storage));
            second->user->setEnable(false);
            WindowFixture::close(window);
        }
        // Disabling and closing must leave the folder in place, otherwise the check that deletion
        // removes it would prove nothing.
        QVERIFY(QDir(storage).exists());
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        const UserPtr user = User::select_by_id(QStringLiteral("2"));
        QVERIFY(user && !user->enable());
        // An empty path shows that no profile was made for this view in the second run.
        QVERIFY(window->browser->view_for(user)->storage_path().isEmpty());
        // The engine makes a profile's folder whenever it first flushes
        // something there, which on a busy machine can take long: a file of
        // our own stands for the other account's sign-in.
        const QString kept = AccountProfile::profile_paths(QStringLiteral("storage-whats")).second;
        QVERIFY(QDir().mkpath(kept));
        QFile signIn(kept + QStringLiteral("/sign-in"));
        QVERIFY(signIn.open(QIODevice::WriteOnly));
        signIn.close();
        window->browser->delete_page(user);
        user->remove();
        QTRY_VERIFY(!QDir(storage).exists());
        QTRY_VERIFY(!QDir(cache).exists());
        // The other account keeps its own.
        QVERIFY(signIn.exists());
        WindowFixture::close(window);
    }

    // A disabled account keeps its button and its view but has no profile, and it is left out of
    // the menu.
    void disabledAccounts()
    {
        makeAccounts(3, {2});
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        Browser *browser = window->browser;
        PageButton *second = browser->page_buttons.value(2);
        // Compared as drawn pixels with the disabled variant of the same icon at a count of 0.
        QCOMPARE(picture(second->icon()),
                 picture(UserIcon::get_icon(second->user()->icon(), UserIcon::Type::Disable, 0)));
        QCOMPARE(second->toolTip(),
                 QStringLiteral("Account 2\nAccount disabled - click to activate or right-click to manage"));
        // The third account keeps Ctrl+3 although it is now the second account in the menu. A
        // disabled account still holds its place, unlike a deleted one, whose followers move up.
        QCOMPARE(usersMenu(window.get()),
                 (QStringList {QStringLiteral("New account=Ctrl+U"), QStringLiteral("|"),
                               QStringLiteral("Account 1=Ctrl+1"), QStringLiteral("Account 3=Ctrl+3")}));
        WebView *secondView = browser->web_views().at(1);
        QVERIFY(!secondView->profile);

        // Turning the offer down must change nothing: the row stays disabled, no profile appears
        // and the first account stays selected.
        auto notNow = MessageBoxAnswerer::answerNextByText(QStringLiteral("Not now"));
        second->click();
        QVERIFY(notNow->answered);
        QCOMPARE(notNow->title, QStringLiteral("Account disabled"));
        QCOMPARE(notNow->text, QStringLiteral("This account is disabled."));
        QCOMPARE(
            notNow->informativeText,
            QStringLiteral("You can reactivate it now or use the right-click menu to manage this account."));
        // Looked up again by id and not taken from the button's own user object, so that it is the
        // stored value that is checked.
        QVERIFY(!User::select_by_id(2)->enable());
        QVERIFY(!secondView->profile);
        QVERIFY(browser->page_buttons.value(1)->isSelected);

        // Accepting stores the change, makes the profile and shows the account, all before click()
        // returns, so the checks below do not poll.
        auto activate = MessageBoxAnswerer::answerNextByText(QStringLiteral("Activate"));
        second->click();
        QVERIFY(activate->answered);
        QVERIFY(User::select_by_id(2)->enable());
        QVERIFY(secondView->profile);
        QCOMPARE(browser->current_webview(), secondView);
        QVERIFY(second->isSelected);
        // Five entries are "New account", the separator and three accounts, so the activated one
        // has joined the menu.
        QCOMPARE(usersMenu(window.get()).size(), 5);
        // Activation must also load the client in the new page, not just create the profile.
        QVERIFY(waitForClient(secondView->page()));

        // Ctrl+3 reaches the third account.
        for (QAction *action : window->ui->menuUsers->actions()) {
            if (action->shortcut() == QKeySequence(QStringLiteral("Ctrl+3")))
                action->trigger();
        }
        QCOMPARE(browser->current_webview()->user->id(), QStringLiteral("3"));
        WindowFixture::close(window);
    }

    // With no enabled account there is no view to show, so the browser falls back to the grid and
    // current_webview() is null. Commands that act on the current account must cope with that.
    void allAccountsDisabled()
    {
        makeAccounts(2, {1, 2});
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        Browser *browser = window->browser;
        QCOMPARE(browser->ui->pages->currentWidget(), browser->grid);
        QVERIFY(!browser->current_webview());
        QCOMPARE(usersMenu(window.get()),
                 (QStringList {QStringLiteral("New account=Ctrl+U"), QStringLiteral("|")}));
        // Asking for the grid again must also work when it has nothing to show.
        browser->show_grid_view();
        QVERIFY(browser->grid->tiles().isEmpty());

        // new_chat() has no page to act on, so it tells the user instead. The answer is set up
        // first because the box opens inside that call.
        auto box = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        window->new_chat();
        QVERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Attention"));
        QCOMPARE(box->text, QStringLiteral("No active account!"));
        WindowFixture::close(window);
    }

    // Follows a count from the page's script through AccountStates to the tray icon and the
    // account's button.
    void unreadCountsReachTheTray()
    {
        makeAccounts(2);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        const QList<WebView *> views = window->browser->web_views();
        SysTrayManager *tray = SysTrayManager::instance();
        js(views.at(0)->page(), QStringLiteral("fixtureSetUnread(3);"));
        js(views.at(1)->page(), QStringLiteral("fixtureSetUnread(5);"));
        AccountStates *states = AccountStates::instance();
        // The counts come from the pages in their own time, so the total 3 + 5 = 8 is polled. Once
        // it is reached, the tray and the button must already agree, so they are compared without
        // waiting.
        QTRY_COMPARE(states->total(), 8);
        QCOMPARE(tray->shown_count(), 8);
        QCOMPARE(window->browser->page_buttons.value(1)->count(), 3);
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::Default, 8)));

        // Only the first account's share goes away: 0 + 5 = 5.
        js(views.at(0)->page(), QStringLiteral("fixtureSetUnread(0);"));
        QTRY_COMPARE(tray->shown_count(), 5);

        js(views.at(1)->page(), QStringLiteral("fixtureSetUnread(1500);"));
        QTRY_COMPARE(tray->shown_count(), 1500);
        // The icon is the same picture as for 999, while shown_count() and the tooltip keep the
        // full 1500. The limit applies to the drawing and not to the count.
        QCOMPARE(picture(tray->tray_icon().icon()), picture(TrayIcon::getIcon(TrayIcon::Type::Default, 999)));
        QCOMPARE(window->browser->page_buttons.value(2)->toolTip(), QStringLiteral("Account 2 (1500)"));

        // A report for an account without a page changes nothing.
        states->report_count(QStringLiteral("99"), 7);
        QCOMPARE(states->total(), 1500);

        // A deleted account's messages leave the total with it.
        Accounts::remove(window->browser->page_buttons.value(2)->user());
        QCOMPARE(states->total(), 0);
        QCOMPARE(tray->shown_count(), 0);
        WindowFixture::close(window);
    }

    // Closing the window without quit_in_close keeps the program running, yet it has to put the
    // window in a resting state: the settings panel gone from view, the open chats closed and the
    // geometry stored.
    void closingGoesToTheBackground()
    {
        makeAccounts(2);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        window->open_settings();
        QVERIFY(window->app_settings);
        // Opening it again shows the same panel instead of a second one.
        QPointer<Settings> first = window->app_settings;
        window->open_settings();
        QCOMPARE(window->app_settings, first);
        // Comparing pointers alone would miss an extra panel left in the stack, so the Settings
        // widgets are counted: the cast gives null for other widgets, and each match adds 1.
        int panels = 0;
        for (int i = 0; i < window->ui->stackedWidget->count(); ++i)
            panels += qobject_cast<Settings *>(window->ui->stackedWidget->widget(i)) != nullptr;
        QCOMPARE(panels, 1);
        // No tray on this test's desktop: the window is minimized, not hidden.
        window->close();
        QVERIFY(window->isMinimized());
        QVERIFY(window->isVisible());
        // The settings panel was open when the window closed, so this shows that closing returns
        // to the browser.
        QCOMPARE(window->ui->stackedWidget->currentWidget(), window->browser);
        // Each page records its own events, so the closed chat is looked for in both accounts and
        // not only in the one shown.
        for (WebView *view : window->browser->web_views())
            QTRY_VERIFY(js(view->page(),
                           QStringLiteral("window.__fixture.events.some(function (e) {"
                                          " return e.type === 'chat-closed'; })"))
                            .toBool());
        QVERIFY(SettingsManager::contains(QStringLiteral("main/geometry")));
        WindowFixture::close(window);
    }

    void quitCommandsEndTheLoop()
    {
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        // Status 0 means the quit action ended the loop. Had it done nothing, the guard would have
        // given -1 after four seconds.
        QCOMPARE(runLoop([&] { window->ui->actionQuit->trigger(); }), 0);

        // With quit_in_close the window's close button quits too.
        SettingsManager::set(QStringLiteral("system/quit_in_close"), true);
        QCOMPARE(runLoop([&] { window->close(); }), 0);
        WindowFixture::close(window);
    }

    void theCloseConfirmation()
    {
        SettingsManager::set(QStringLiteral("system/confirm_on_close"), true);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        // Kept outside the lambdas so that the answer can still be examined after runLoop() has
        // returned.
        std::shared_ptr<MessageBoxAnswerer::Answer> box;
        // After No the program must go on running, so -1 is the expected result here and this step
        // takes the full timeout.
        QCOMPARE(runLoop([&] {
                     box = MessageBoxAnswerer::answerNext(QMessageBox::No);
                     window->ui->actionQuit->trigger();
                 }),
                 -1);
        QVERIFY(box->answered);
        QCOMPARE(box->title, QStringLiteral("Close Tavelo"));
        QCOMPARE(box->text, QStringLiteral("Are you sure you want to close?"));
        QVERIFY(window->isVisible());
        // The default is false, the opposite of what is expected, so a missing key cannot pass for
        // a kept setting. The check after Yes uses the default true for the same reason.
        QVERIFY(SettingsManager::get(QStringLiteral("system/confirm_on_close"), false).toBool());

        QCOMPARE(runLoop([&] {
                     // Unlike the No above, this answer ends the loop with 0 and leaves
                     // confirm_on_close stored as false, so the question is not asked again.
                     box = MessageBoxAnswerer::answerNext(QMessageBox::Yes, 10000, true);
                     window->ui->actionQuit->trigger();
                 }),
                 0);
        QVERIFY(box->answered);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/confirm_on_close"), true), QVariant(false));
        WindowFixture::close(window);
    }

    // show_window() puts an active window out of the way and brings back one that is minimized.
    // Calling it three times covers both directions and the way back again.
    void showWindowToggles()
    {
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        window->activateWindow();
        // The toggle depends on whether the window is active, so the test waits for that. Without
        // the wait the first call could bring the window forward instead of minimizing it.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Without a tray to come back from, out of the way is minimized.
        window->show_window();
        QVERIFY(window->isMinimized());
        window->show_window();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        // Being restored does not yet mean being active, and the third call minimizes only an
        // active window.
        QVERIFY(activateShownWindow(window.get()));
        window->show_window();
        QVERIFY(window->isMinimized());
        WindowFixture::close(window);
    }

    // The inner block is the first run. Its window is gone before the second one opens, so what
    // the second shows can come only from the stored settings.
    void geometryAndSidebarSurviveARestart()
    {
        {
            auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
            QVERIFY(window);
            window->resize(760, 520);
            window->set_sidebar_visible(false, false);
            window->close();
            WindowFixture::close(window);
        }
        // Writes out pending settings before they are read back, as the end of a real run would.
        SettingsManager::_get_settings()->sync();
        QCOMPARE(SettingsManager::get(QStringLiteral("system/sidebar"), true), QVariant(false));
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(760, 520));
        // A hidden sidebar is one whose maximum width is 0. The open width is 50, as checked
        // further down.
        QCOMPARE(window->browser->ui->browser_sidebar->maximumWidth(), 0);
        QVERIFY(!window->ui->actionToggle_sidebar->isChecked());

        // Showing it again animates it open over 180 ms.
        window->ui->actionToggle_sidebar->trigger();
        // The group exists only while the animation runs, so it must be set right after the
        // trigger and null again once the sidebar is open.
        QVERIFY(window->browser->_sidebar_animation_group);
        QTRY_COMPARE(window->browser->ui->browser_sidebar->maximumWidth(), 50);
        QTRY_VERIFY(!window->browser->_sidebar_animation_group);
        QCOMPARE(SettingsManager::get(QStringLiteral("system/sidebar"), false), QVariant(true));
        WindowFixture::close(window);
    }

    // Reversing the movement half way must start from the width reached so far. A jump to the full
    // 50 first would be visible as a flicker.
    void hidingWhileOpeningAnimatesBackFromWhereItIs()
    {
        SettingsManager::set(QStringLiteral("system/sidebar"), false);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        Browser *browser = window->browser;
        browser->set_sidebar_visible(true);
        // Waits until the sidebar is clearly on its way, past 10 of 50, so that hiding it
        // interrupts a running animation.
        QTRY_VERIFY(browser->ui->browser_sidebar->maximumWidth() > 10);
        browser->set_sidebar_visible(false);
        // Read straight after the reversal, before the event loop can move the animation on, so it
        // is the width from which the closing starts.
        const int reached = browser->ui->browser_sidebar->maximumWidth();
        QVERIFY(reached < 50);
        QVERIFY(browser->_sidebar_animation_group);
        QTRY_COMPARE(browser->ui->browser_sidebar->maximumWidth(), 0);
        // At the end the sidebar is really hidden and not just zero pixels wide.
        QTRY_VERIFY(browser->ui->browser_sidebar->isHidden());
        WindowFixture::close(window);
    }

    // Qt ignores the shortcuts of actions whose menu bar is hidden. The bar is therefore squeezed
    // to a height of 0 and stays visible, and hiding it instead would disable Ctrl+U.
    void aCollapsedMenuBarKeepsItsShortcuts()
    {
        SettingsManager::set(QStringLiteral("system/menubar"), false);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        // Shortcuts are matched only in the active window, so the key press has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(window->menuBar()->height(), 0);
        QVERIFY(window->menuBar()->isVisible());
        QTest::keyClick(window.get(), Qt::Key_U, Qt::ControlModifier);
        // One account from the first start plus the one made by Ctrl+U.
        QTRY_COMPARE(User::count_users(), 2);
        QCOMPARE(window->browser->page_buttons.size(), 2);
        WindowFixture::close(window);
    }

    // Thumbnail sizes are worked out from the viewport when the grid is shown, so show_grid_view()
    // is called again after each resize.
    void theGridSizesItsThumbnails()
    {
        makeAccounts(5);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        Browser *browser = window->browser;
        browser->show_grid_view();
        QCOMPARE(browser->ui->pages->currentWidget(), browser->grid);
        // Make the viewport exactly 1000 x 600.
        const QSize viewport = browser->grid->viewport()->size();
        window->resize(window->size() + QSize(1000, 600) - viewport);
        QTRY_COMPARE(browser->grid->viewport()->size(), QSize(1000, 600));
        browser->show_grid_view();
        // Tiles of the earlier grid may still be waiting for deletion. Removing them now leaves
        // just the current ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ClickableLabel *> thumbnails = browser->grid->tiles();
        QCOMPARE(thumbnails.size(), 5);
        // Five tiles in three rows need two columns: 1000 / 2 - 4 = 496 wide and 600 / 3 - 4 = 196
        // high.
        for (ClickableLabel *label : thumbnails)
            QCOMPARE(label->size(), QSize(496, 196));
        QCOMPARE(browser->grid->row_count(), 3);
        // No account counts as shown while the grid is open, so no button may stay selected.
        for (PageButton *button : browser->page_buttons)
            QVERIFY(!button->isSelected);

        // A press on a thumbnail shows its account.
        QTest::mouseClick(thumbnails.at(3), Qt::LeftButton);
        QCOMPARE(browser->current_webview()->user->id(), QStringLiteral("4"));
        QVERIFY(browser->page_buttons.value(4)->isSelected);

        // Sizes follow the window also when it was resized while an account
        // was shown; a small viewport never gives thumbnails under 200 x 150.
        window->resize(400, 300);
        QTRY_VERIFY(browser->ui->pages->width() < 400);
        browser->show_grid_view();
        QVERIFY(browser->grid->viewport()->width() < 400);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // By the rule above, a viewport under 400 wide would give tiles under 196 wide, and three
        // rows in a window 300 high would give under 96. Both are below the minimum, so each tile
        // gets exactly 200 x 150.
        for (ClickableLabel *label : browser->grid->tiles())
            QCOMPARE(label->size(), QSize(200, 150));
        WindowFixture::close(window);
    }

    // The second account is chosen on purpose: a command sent by mistake to the first view would
    // show up there.
    void chatCommandsGoToTheCurrentAccount()
    {
        makeAccounts(2);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        WebView *second = window->browser->web_views().at(1);
        window->browser->page_buttons.value(2)->click();
        window->ui->actionNew_chat->trigger();
        QTRY_VERIFY(js(second->page(), QStringLiteral("window.__fixture.panelOpen")).toBool());
        // Checked after the second page has opened its panel, so a command sent to both pages
        // would have had time to arrive.
        QVERIFY(!js(window->browser->web_views().at(0)->page(), QStringLiteral("window.__fixture.panelOpen"))
                     .toBool());
        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511988887777"));
        QTRY_COMPARE(js(second->page(), QStringLiteral("window.__fixture.chat")).toString(),
                     QStringLiteral("5511988887777"));

        window->ui->actionZoom_in->trigger();
        window->ui->actionZoom_in->trigger();
        // Two steps from 1.0 give 1.2. Factors built from steps of 0.1 are not exact in floating
        // point, so the value is rounded to tenths before it is compared.
        QCOMPARE(qRound(second->zoomFactor() * 10), 12);
        window->ui->actionReset_zoom->trigger();
        QCOMPARE(second->zoomFactor(), 1.0);

        // While the grid is shown, commands go to the last account shown.
        window->browser->show_grid_view();
        QCOMPARE(window->browser->current_webview(), second);
        WindowFixture::close(window);
    }

    // The chats a page opened, oldest first.
    static QStringList chatsOpened(WebView *view)
    {
        return js(view->page(),
                  QStringLiteral("window.__fixture.events.filter(function (e) {"
                                 " return e.type === 'chat-opened'; }).map(function (e) {"
                                 " return e.phone; })"))
            .toStringList();
    }

    // With the question switched on, a link asks which account opens it:
    // the keyboard picks, Escape opens nothing, "Always use" stops asking.
    void aChatLinkAsksWhichAccount()
    {
        // The third account is disabled, so the chooser must offer two entries and not three.
        makeAccounts(3, {3});
        // The name holds markup, to show that the list prints it as it was typed.
        User::select_by_id(QStringLiteral("2"))->setName(QStringLiteral("<i>Work</i>"));
        SettingsManager::set(QStringLiteral("chat_links/ask"), true);
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        const QList<WebView *> views = window->browser->web_views();
        WebView *first = views.at(0);
        WebView *second = views.at(1);
        window->browser->switch_to_page(first, window->browser->page_buttons.value(1));

        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511900000001"));
        // The QPointer becomes null when the dialog is destroyed, and the test waits for that to
        // know that the choice has been dealt with.
        QPointer<AccountChooserDialog> chooser = window->chat_account_chooser;
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        // The enabled accounts, as plain text, the shown one highlighted.
        QCOMPARE(chooser->accounts->count(), 2);
        QCOMPARE(chooser->accounts->item(0)->text(), QStringLiteral("Account 1"));
        QCOMPARE(chooser->accounts->item(1)->text(), QStringLiteral("<i>Work</i>"));
        QCOMPARE(chooser->chosen_account(), User::USER_DEFAULT);
        // The shown first account is highlighted, so one step down reaches the second.
        QTest::keyClick(chooser->accounts, Qt::Key_Down);
        QTest::keyClick(chooser->accounts, Qt::Key_Return);
        QTRY_VERIFY(!chooser);
        QCOMPARE(window->browser->current_webview(), second);
        QTRY_COMPARE(chatsOpened(second), QStringList {QStringLiteral("5511900000001")});

        // Escape: nothing opens anywhere. The next link, chosen, is the barrier.
        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511900000002"));
        chooser = window->chat_account_chooser;
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        // The highlight follows the account now shown, which the previous choice has changed.
        QCOMPARE(chooser->chosen_account(), second->user->id());
        QTest::keyClick(chooser->accounts, Qt::Key_Escape);
        QTRY_VERIFY(!chooser);
        QCOMPARE(window->browser->current_webview(), second);

        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511900000003"));
        chooser = window->chat_account_chooser;
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        // One step up from the second account is the first. Key_Enter is the key on the number
        // pad, so both it and Return must accept the choice.
        QTest::keyClick(chooser->accounts, Qt::Key_Up);
        chooser->always->setChecked(true);
        QTest::keyClick(chooser->accounts, Qt::Key_Enter);
        QTRY_COMPARE(chatsOpened(first), QStringList {QStringLiteral("5511900000003")});
        QCOMPARE(window->browser->current_webview(), first);
        // The second account still has only its first chat, and the first account has only the
        // third link, so the link dismissed with Escape was opened by neither.
        QCOMPARE(chatsOpened(second), QStringList {QStringLiteral("5511900000001")});
        QCOMPARE(SettingsManager::get(QStringLiteral("chat_links/account")).toString(), User::USER_DEFAULT);

        // Remembered: no question, even with another account shown.
        window->browser->switch_to_page(second, window->browser->page_buttons.value(2));
        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511900000004"));
        QVERIFY(!window->chat_account_chooser);
        QCOMPARE(window->browser->current_webview(), first);
        QTRY_COMPARE(chatsOpened(first),
                     (QStringList {QStringLiteral("5511900000003"), QStringLiteral("5511900000004")}));

        // The question switched off: the shown account gets the link.
        SettingsManager::set(QStringLiteral("chat_links/ask"), false);
        window->browser->switch_to_page(second, window->browser->page_buttons.value(2));
        window->xdgOpenChat(QStringLiteral("whatsapp://send?phone=5511900000005"));
        QVERIFY(!window->chat_account_chooser);
        QTRY_COMPARE(chatsOpened(second),
                     (QStringList {QStringLiteral("5511900000001"), QStringLiteral("5511900000005")}));
        WindowFixture::close(window);
    }

    // The dialog is never shown, so its size and both tables must be ready when the constructor
    // returns.
    void theShortcutsDialog()
    {
        ShortcutsDialog dialog;
        QCOMPARE(dialog.size(), QSize(798, 575));
        QCOMPARE(dialog.ui->table_whatsapp->rowCount(), 21);
        QCOMPARE(dialog.ui->table_tavelo->rowCount(), 14);
        // Rows count from 0, so 5 is the sixth row. Column 0 holds the action and column 1 its
        // keys.
        QCOMPARE(dialog.ui->table_whatsapp->item(5, 0)->text(), QStringLiteral("Close conversation"));
        QCOMPARE(dialog.ui->table_whatsapp->item(5, 1)->text(), QStringLiteral("Escape"));
        QCOMPARE(dialog.ui->table_tavelo->item(12, 1)->text(), QStringLiteral("Ctrl + U"));
        QCOMPARE(dialog.ui->table_tavelo->item(13, 1)->text(), QStringLiteral("Ctrl + L"));
        QVERIFY(dialog.ui->table_tavelo->editTriggers() == QAbstractItemView::NoEditTriggers);
    }

    void themeActionsFollowTheStoredTheme()
    {
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("dark"));
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        QVERIFY(window->ui->actionTheme_dark->isChecked());
        QVERIFY(!window->ui->actionTheme_auto->isChecked());
        QVERIFY(window->theme_action_group->isExclusive());
        // Writing the setting does not move the tick by itself, so refresh_theme_menu() is called
        // to read it again.
        SettingsManager::set(QStringLiteral("system/theme"), QStringLiteral("light"));
        window->refresh_theme_menu();
        QVERIFY(window->ui->actionTheme_light->isChecked());
        QVERIFY(!window->ui->actionTheme_dark->isChecked());
        // Choosing the theme in force again keeps its tick.
        window->ui->actionTheme_light->trigger();
        QVERIFY(window->ui->actionTheme_light->isChecked());
        QCOMPARE(window->theme_action_group->checkedAction(), window->ui->actionTheme_light);
        WindowFixture::close(window);
    }

    void theViewMenuSwitchesEveryPage()
    {
        makeAccounts(3, {2});
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings());
        QVERIFY(window);
        const QList<WebView *> views = window->browser->web_views();
        const auto label = [](WebView *view) {
            return js(view->page(), QStringLiteral("document.getElementById('theme-label').textContent"))
                .toString();
        };
        // The account at index 1 is disabled and has no page to run a script in. The others must
        // have their theme controller ready before the switch is made.
        for (WebView *view : {views.at(0), views.at(2)})
            QTRY_VERIFY(js(view->page(),
                           QStringLiteral("!!window._taveloWAWebThemeController &&"
                                          " window._taveloWAWebThemeController.is_ready()"))
                            .toBool());
        // Created after the pages are ready, so it counts only the changes made from here on.
        QSignalSpy changes(ThemeManager::instance(), &ThemeManager::theme_changed);
        window->ui->actionTheme_dark->trigger();
        QCOMPARE(changes.size(), 1);
        QVERIFY(window->ui->actionTheme_dark->isChecked());
        QTRY_COMPARE(label(views.at(0)), QStringLiteral("dark"));
        QTRY_COMPARE(label(views.at(2)), QStringLiteral("dark"));
        // Switching the theme must not create a page for the disabled account.
        QVERIFY(!views.at(1)->whatsapp_page);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#1d1f1f")));

        // A change made elsewhere checks the matching action without a second change.
        ThemeManager::set_theme(ThemeManager::Type::Light);
        // Exactly one more signal. Moving the tick to the new action must not set the theme again,
        // or the menu and the manager would keep answering each other.
        QCOMPARE(changes.size(), 2);
        QVERIFY(window->ui->actionTheme_light->isChecked());
        QVERIFY(!window->ui->actionTheme_dark->isChecked());
        QTRY_COMPARE(label(views.at(0)), QStringLiteral("light"));
        QTRY_COMPARE(label(views.at(2)), QStringLiteral("light"));
        WindowFixture::close(window);
    }

    // Activating the window replaces an image on the clipboard with a cleaned copy. The test tells
    // the two apart by the cache key, which differs for a new image, and by the pixel format.
    void clipboardImagesAreCleanedOnce()
    {
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        // RGB16 serves as the marker of an uncleaned image, because the cleaned copy comes back in
        // another format.
        QImage original(40, 30, QImage::Format_RGB16);
        original.fill(Qt::blue);
        QApplication::clipboard()->setImage(original);
        const qint64 before = QApplication::clipboard()->image().cacheKey();

        // The event is sent by hand and handled before sendEvent() returns, so the moment of
        // activation does not depend on the desktop.
        const auto activate = [&] {
            QEvent event(QEvent::WindowActivate);
            QApplication::sendEvent(window.get(), &event);
        };
        activate();
        QTRY_VERIFY(QApplication::clipboard()->image().cacheKey() != before);
        const QImage cleaned = QApplication::clipboard()->image();
        QCOMPARE(cleaned.size(), original.size());
        QCOMPARE(cleaned.pixelColor(5, 5), QColor(Qt::blue));
        QVERIFY(cleaned.format() != QImage::Format_RGB16);

        // Activating again changes nothing; a new image cleaned afterwards is
        // the barrier (the clipboard changes once for it and once for its cleaning).
        QSignalSpy changes(QApplication::clipboard(), &QClipboard::dataChanged);
        activate();
        QImage next(10, 10, QImage::Format_RGB16);
        next.fill(Qt::red);
        QApplication::clipboard()->setImage(next);
        activate();
        QTRY_COMPARE(QApplication::clipboard()->image().pixelColor(1, 1), QColor(Qt::red));
        QTRY_VERIFY(QApplication::clipboard()->image().format() != QImage::Format_RGB16);
        // One change for the copied image and one for its cleaning. A second cleaning of the first
        // image would have made it at least three.
        QCOMPARE(changes.size(), 2);
        WindowFixture::close(window);
    }

    void clipboardWithMoreThanAnImageIsKept_data()
    {
        // The column names must match the names in QFETCH, which looks the values up by name while
        // the test runs.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("spreadsheet cells") << QStringLiteral("text/plain") << QByteArray("1\t2\n3\t4");
        QTest::newRow("copied web image")
            << QStringLiteral("text/html") << QByteArray("<img src=\"https://example.test/a.png\">");
    }

    // Runs once for each row. When the clipboard offers text or HTML beside the image, replacing
    // it with a cleaned image would lose that other content.
    void clipboardWithMoreThanAnImageIsKept()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        // Nothing left from earlier tests for the window's own activation to clean.
        QApplication::clipboard()->clear();
        auto window = WindowFixture::open(WindowFixture::Options().loadSettings().withoutClients());
        QVERIFY(window);
        const auto activate = [&] {
            QEvent event(QEvent::WindowActivate);
            QApplication::sendEvent(window.get(), &event);
        };
        // Connected after the window has opened, so that changes made during the opening are not
        // counted.
        QSignalSpy changes(QApplication::clipboard(), &QClipboard::dataChanged);
        // The clipboard takes ownership in setMimeData(), so the object is not deleted here.
        auto *mixed = new QMimeData;
        QImage image(20, 20, QImage::Format_RGB16);
        image.fill(Qt::green);
        mixed->setImageData(image);
        mixed->setData(format, content);
        QApplication::clipboard()->setMimeData(mixed);
        activate();
        // This immediate check would miss a replacement that comes later, which is why the image
        // below is cleaned first and the changes are counted at the end.
        QCOMPARE(QApplication::clipboard()->mimeData()->data(format), content);

        // Barrier: an image alone, copied next, is cleaned.
        QImage alone(10, 10, QImage::Format_RGB16);
        alone.fill(Qt::red);
        QApplication::clipboard()->setImage(alone);
        activate();
        QTRY_VERIFY(QApplication::clipboard()->image().format() != QImage::Format_RGB16);
        // Set twice and cleaned once: the mixed content was never replaced.
        QCOMPARE(changes.size(), 3);
        WindowFixture::close(window);
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated meta-object code has to be included
// after the class, as the line below does.
TAVELO_WEBENGINE_TEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
