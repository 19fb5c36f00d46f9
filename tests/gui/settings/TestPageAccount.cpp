#include "ComboChoice.h"
#include "FileDialogAnswerer.h"
#include "MessageBoxAnswerer.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/DoNotDisturb.h"
#include "accounts/IdleSuspension.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/CardUser.h"
#include "gui/accounts/PageButton.h"
#include "gui/accounts/QuietHoursEditor.h"
#include "gui/accounts/SoundChooser.h"
#include "gui/calls/MediaAnswersEditor.h"
#include "gui/settings/PageAccount.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "resources/PlainText.h"
#include "resources/UserIcon.h"
#include "ui_CardUser.h"
#include "ui_MainWindow.h"
#include "ui_PageAccount.h"
#include "webengine/AccountProfile.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

// The Accounts page and the sidebar's account menu, against the real main
// window with three accounts whose pages run the fake web client.
class TestPageAccount : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> m_window;

    Browser *browser() const { return m_window->browser; }

    PageAccount *openAccounts()
    {
        return WindowFixture::openPage<PageAccount>(m_window.get(), QStringLiteral("btn_account"));
    }

    static CardUser *cardFor(PageAccount *page, const QString &id)
    {
        for (CardUser *card : page->cards()) {
            if (card->user->id() == id)
                return card;
        }
        return nullptr;
    }

    static QImage picture(const QIcon &icon)
    {
        return icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_ARGB32);
    }

    static QImage look(const QString &id, UserIcon::Type type)
    {
        return picture(UserIcon::get_icon(User::select_by_id(id)->icon(), type, 0));
    }

    // The menu a right-click on the button opens, once it shows.
    static QMenu *rightClick(PageButton *button)
    {
        emit button->customContextMenuRequested(button->rect().center());
        QMenu *shown = nullptr;
        const auto visibleMenu = [button, &shown] {
            for (QMenu *menu : button->findChildren<QMenu *>(Qt::FindDirectChildrenOnly)) {
                if (menu->isVisible())
                    shown = menu;
            }
            return shown != nullptr;
        };
        if (!QTest::qWaitFor(visibleMenu, 5000))
            return nullptr;
        return shown;
    }

    static QAction *entry(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // A click on the entry, as the user makes it.
    static bool choose(QMenu *menu, const QString &text)
    {
        QAction *action = entry(menu, text);
        if (!action)
            return false;
        // The keyboard's way (the entry made current, then Return): Qt 6.8's
        // menu takes no synthetic click that arrives with no pointer movement
        // since it opened.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
    }

    static QStringList texts(QMenu *menu)
    {
        QStringList list;
        for (QAction *action : menu->actions()) {
            QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
            if (action->isCheckable())
                text += action->isChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
            list << text;
        }
        return list;
    }

    PageButton *buttonOf(const QString &id) const
    {
        for (PageButton *button : std::as_const(browser()->page_buttons)) {
            if (button->user()->id() == id)
                return button;
        }
        return nullptr;
    }

    WebView *viewOf(const QString &id) const { return browser()->view_for(User::select_by_id(id)); }

    QStringList usersMenu() const
    {
        QStringList list;
        for (QAction *action : m_window->ui->menuUsers->actions())
            list << action->text();
        return list;
    }

    QString userAgentIn(WebView *view)
    {
        return js(view->page(), QStringLiteral("navigator.userAgent")).toString();
    }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user(QStringLiteral("Ana")));
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user(QStringLiteral("Caio")));
        m_window = WindowFixture::open();
        QVERIFY(m_window);
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void cleanup()
    {
        if (m_window->app_settings)
            m_window->close_settings();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aCardPerAccountAndBuildingWritesNothing()
    {
        const QStringList keysBefore = SettingsManager::all_keys();
        PageAccount *page = openAccounts();
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("PageAccount"));
        QStringList ids;
        for (CardUser *card : page->cards())
            ids << card->user->id();
        QCOMPARE(ids, (QStringList {User::USER_DEFAULT, QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(SettingsManager::all_keys(), keysBefore);

        CardUser *first = cardFor(page, User::USER_DEFAULT);
        QVERIFY(first->ui->delete_->isHidden());
        QCOMPARE(first->ui->icon->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(first->ui->name->text(), QStringLiteral("Ana"));

        CardUser *unnamed = cardFor(page, QStringLiteral("2"));
        QVERIFY(!unnamed->ui->delete_->isHidden());
        QCOMPARE(unnamed->findChild<QPushButton *>(QStringLiteral("delete")), unnamed->ui->delete_);
        QCOMPARE(unnamed->ui->icon->contextMenuPolicy(), Qt::DefaultContextMenu);
        QVERIFY(unnamed->ui->name->text().isEmpty());
        QCOMPARE(unnamed->ui->name->placeholderText(), QStringLiteral("Enter the user name"));
        QStringList agents;
        for (int i = 0; i < unnamed->ua_selector->count(); ++i)
            agents << unnamed->ua_selector->itemText(i);
        QCOMPARE(agents,
                 (QStringList {QStringLiteral("Default"), QStringLiteral("Windows Chrome"),
                               QStringLiteral("Windows Firefox"), QStringLiteral("Windows Edge"),
                               QStringLiteral("Mac Safari"), QStringLiteral("Mac Chrome"),
                               QStringLiteral("Linux Firefox"), QStringLiteral("Linux Chrome")}));
        QCOMPARE(unnamed->ua_selector->currentText(), QStringLiteral("Default"));
        QCOMPARE(picture(unnamed->ui->icon->icon()), look(QStringLiteral("2"), UserIcon::Type::Default));
    }

    // A typed name reaches the database, the sidebar and the Users menu at
    // once, shown exactly as typed.
    void renamingReachesTheSidebarAndMenu()
    {
        PageAccount *page = openAccounts();
        CardUser *card = cardFor(page, QStringLiteral("2"));
        const QString name = QStringLiteral("<b>Bea</b> & Co");
        card->ui->name->setFocus();
        QTest::keyClicks(card->ui->name, name);
        QTest::keyClick(card->ui->name, Qt::Key_Return);

        QCOMPARE(User::select_by_id(QStringLiteral("2"))->name(), name);
        PageButton *button = buttonOf(QStringLiteral("2"));
        QCOMPARE(button->toolTip(), PlainText::for_rich_text_widget(name));
        QVERIFY(button->accessibleName().startsWith(name));
        QVERIFY(usersMenu().contains(PlainText::for_mnemonic_widget(name)));
        QCOMPARE(viewOf(QStringLiteral("2"))->user->name(), name);
    }

    // Do not disturb gives the silenced look, Disable the padlock, which
    // wins; both are undone by a second click.
    void silenceAndDisableFromTheCard()
    {
        const QString id = QStringLiteral("3");
        PageAccount *page = openAccounts();
        CardUser *card = cardFor(page, id);
        PageButton *button = buttonOf(id);

        QTest::mouseClick(card->ui->silence, Qt::LeftButton);
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/notification"), true).toBool(), false);
        QCOMPARE(picture(card->ui->icon->icon()), look(id, UserIcon::Type::Silence));
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Silence));

        QTest::mouseClick(card->ui->disable, Qt::LeftButton);
        QVERIFY(!User::select_by_id(id)->enable());
        QCOMPARE(picture(card->ui->icon->icon()), look(id, UserIcon::Type::Disable));
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Disable));
        WebView *view = viewOf(id);
        QVERIFY(!view->whatsapp_page);
        QVERIFY(!view->profile);
        QVERIFY(!usersMenu().contains(QStringLiteral("Caio")));

        QTest::mouseClick(card->ui->disable, Qt::LeftButton);
        QVERIFY(User::select_by_id(id)->enable());
        QVERIFY(view->profile);
        QVERIFY(usersMenu().contains(QStringLiteral("Caio")));
        QCOMPARE(picture(card->ui->icon->icon()), look(id, UserIcon::Type::Silence));
        QVERIFY(waitForClient(view->page()));

        QTest::mouseClick(card->ui->silence, Qt::LeftButton);
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/notification"), false).toBool(), true);
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Default));
    }

    // Quiet hours from the card: stored per account, and while they are in
    // force the account looks silenced; the look comes when the period
    // starts, on a clock that runs on its own.
    void quietHoursFromTheCard()
    {
        const QString id = QStringLiteral("2");
        PageAccount *page = openAccounts();
        CardUser *card = cardFor(page, id);
        PageButton *button = buttonOf(id);
        QuietHoursEditor *editor = card->quiet_hours;
        QVERIFY(!editor->enabled->isChecked());
        QVERIFY(!editor->start->isEnabled());
        QCOMPARE(editor->days.size(), 7);

        // Thursday 2026-12-17, a moment before 21:30, and running.
        const qint64 offset
            = QDateTime::currentDateTime().msecsTo(QDateTime(QDate(2026, 12, 17), QTime(21, 29, 59, 200)));
        DoNotDisturb::instance()->set_clock(
            [offset] { return QDateTime::currentDateTime().addMSecs(offset); });

        QTest::mouseClick(editor->enabled, Qt::LeftButton);
        QVERIFY(editor->start->isEnabled());
        editor->start->setTime(QTime(21, 30));
        editor->end->setTime(QTime(6, 15));
        // Saturdays and Sundays are left out.
        QTest::mouseClick(editor->days.at(5), Qt::LeftButton);
        QTest::mouseClick(editor->days.at(6), Qt::LeftButton);
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/quiet_hours")).toBool(), true);
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/quiet_days")).toString(),
                 QStringLiteral("1,2,3,4,5"));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/quiet_start")).toString(),
                 QStringLiteral("21:30"));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/quiet_end")).toString(), QStringLiteral("06:15"));
        QVERIFY(QDateTime::currentDateTime().addMSecs(offset).time() < QTime(21, 30));
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Default));

        QTRY_COMPARE_WITH_TIMEOUT(picture(button->icon()), look(id, UserIcon::Type::Silence), 5000);
        QCOMPARE(picture(card->ui->icon->icon()), look(id, UserIcon::Type::Silence));
        // By schedule, not by hand: the switch stays as it was.
        QVERIFY(!card->ui->silence->isChecked());
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/notification"), true).toBool(), true);

        // A card built again shows what was stored.
        m_window->close_settings();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        card = cardFor(openAccounts(), id);
        QVERIFY(card->quiet_hours->enabled->isChecked());
        QCOMPARE(card->quiet_hours->end->time(), QTime(6, 15));
        QVERIFY(!card->quiet_hours->days.at(6)->isChecked());
        QVERIFY(card->quiet_hours->days.at(0)->isChecked());

        // Switched off, the account sounds again at once.
        QTest::mouseClick(card->quiet_hours->enabled, Qt::LeftButton);
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Default));
        DoNotDisturb::instance()->set_clock(nullptr);
    }

    // The sound of each account: none, or a file picked in the file dialog;
    // cancelling the dialog keeps the earlier choice.
    void aSoundFromTheCard()
    {
        const QString id = QStringLiteral("3");
        PageAccount *page = openAccounts();
        SoundChooser *sound = cardFor(page, id)->sound;
        QCOMPARE(sound->selector->currentText(), QStringLiteral("Default sound"));
        QVERIFY(sound->file->isHidden());

        QVERIFY(ComboChoice::choose(sound->selector, QStringLiteral("No sound")));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/sound")).toString(), QStringLiteral("none"));

        // One step down is "Sound file"; until a file is chosen the choice stays.
        const auto cancelled = FileDialogAnswerer::cancelNext();
        QTest::keyClick(sound->selector, Qt::Key_Down);
        QTRY_VERIFY(cancelled->answered);
        QCOMPARE(cancelled->caption, QStringLiteral("Select sound file"));
        QTRY_VERIFY(!sound->findChild<QFileDialog *>());
        QCOMPARE(sound->selector->currentText(), QStringLiteral("No sound"));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/sound")).toString(), QStringLiteral("none"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bell & co.oga"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("OggS");
        file.close();
        const auto answered = FileDialogAnswerer::answerNext(path);
        QTest::keyClick(sound->selector, Qt::Key_Down);
        QTRY_VERIFY(answered->answered);
        QTRY_COMPARE(SettingsManager::get(id + QStringLiteral("/sound")).toString(), QStringLiteral("file"));
        QCOMPARE(sound->selector->currentText(), QStringLiteral("Sound file"));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/sound_file")).toString(), path);
        QVERIFY(!sound->file->isHidden());
        QCOMPARE(sound->file->text(), PlainText::for_mnemonic_widget(QStringLiteral("bell & co.oga")));
    }

    // Each account's own idle time, or the Performance page's.
    void sleepingFromTheCard()
    {
        const QString id = QStringLiteral("3");
        PageAccount *page = openAccounts();
        QComboBox *sleep = cardFor(page, id)->sleep_selector;
        QCOMPARE(sleep->currentText(), QStringLiteral("Sleep when idle: as on the Performance page"));
        QVERIFY(ComboChoice::choose(sleep, QStringLiteral("Sleep after 1 hour idle")));
        QCOMPARE(SettingsManager::get(IdleSuspension::idle_key(id)).toInt(), 60);
        QCOMPARE(IdleSuspension::idle_minutes(id), 60);
        QCOMPARE(IdleSuspension::idle_minutes(QStringLiteral("2")), 0);
        QVERIFY(ComboChoice::choose(sleep, QStringLiteral("Never sleep")));
        QCOMPARE(IdleSuspension::account_choice(id), 0);
        SettingsManager::set(QStringLiteral("performance/suspend_after"), 30);
        QCOMPARE(IdleSuspension::idle_minutes(id), 0);
        QVERIFY(ComboChoice::choose(sleep, QStringLiteral("Sleep when idle: as on the Performance page")));
        QCOMPARE(IdleSuspension::idle_minutes(id), 30);
        SettingsManager::remove(QStringLiteral("performance/suspend_after"));
        SettingsManager::remove(IdleSuspension::idle_key(id));
    }

    void newColoursAndTheStandardIcon()
    {
        PageAccount *page = openAccounts();
        CardUser *other = cardFor(page, QStringLiteral("2"));
        const QString before = User::select_by_id(QStringLiteral("2"))->icon();
        QTest::mouseClick(other->ui->icon, Qt::LeftButton);
        const QString after = User::select_by_id(QStringLiteral("2"))->icon();
        QVERIFY(after != before);
        QCOMPARE(picture(other->ui->icon->icon()), look(QStringLiteral("2"), UserIcon::Type::Default));
        QCOMPARE(picture(buttonOf(QStringLiteral("2"))->icon()),
                 look(QStringLiteral("2"), UserIcon::Type::Default));

        // The first account's icon menu brings the standard logo back.
        CardUser *first = cardFor(page, User::USER_DEFAULT);
        QTest::mouseClick(first->ui->icon, Qt::LeftButton);
        QVERIFY(User::select_by_id(User::USER_DEFAULT)->icon() != UserIcon::ICON_DEFAULT);
        emit first->ui->icon->customContextMenuRequested(QPoint(10, 10));
        QMenu *menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            menu = first->findChild<QMenu *>();
            return menu && menu->isVisible();
        }));
        QCOMPARE(texts(menu),
                 (QStringList {QStringLiteral("Generate new colors for the icon"),
                               QStringLiteral("Restore standard")}));
        QVERIFY(choose(menu, QStringLiteral("Restore standard")));
        QCOMPARE(User::select_by_id(User::USER_DEFAULT)->icon(), UserIcon::ICON_DEFAULT);
        QCOMPARE(picture(first->ui->icon->icon()), look(User::USER_DEFAULT, UserIcon::Type::Default));
        QCOMPARE(picture(buttonOf(User::USER_DEFAULT)->icon()),
                 look(User::USER_DEFAULT, UserIcon::Type::Default));
    }

    void theSidebarMenu_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("entries");
        const QStringList common {QStringLiteral("Do not disturb [ ]"),
                                  QStringLiteral("Disable [ ]"),
                                  QStringLiteral("User-Agent"),
                                  QStringLiteral("-"),
                                  QStringLiteral("Generate new colors for the icon"),
                                  QStringLiteral("Restore standard")};
        QTest::newRow("first account") << User::USER_DEFAULT << common;
        QTest::newRow("other account")
            << QStringLiteral("3") << common + QStringList {QStringLiteral("-"), QStringLiteral("Delete")};
    }

    void theSidebarMenu()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, entries);
        QMenu *menu = rightClick(buttonOf(id));
        QVERIFY(menu);
        QCOMPARE(texts(menu), entries);
        QMenu *agents = entry(menu, QStringLiteral("User-Agent"))->menu();
        QCOMPARE(texts(agents),
                 (QStringList {QStringLiteral("Default [x]"), QStringLiteral("Windows Chrome [ ]"),
                               QStringLiteral("Windows Firefox [ ]"), QStringLiteral("Windows Edge [ ]"),
                               QStringLiteral("Mac Safari [ ]"), QStringLiteral("Mac Chrome [ ]"),
                               QStringLiteral("Linux Firefox [ ]"), QStringLiteral("Linux Chrome [ ]")}));
        menu->hide();
    }

    // "Disable" from the menu tears the page down and shows the padlock; the
    // disabled-account box's "Activate" brings the account back.
    void disableFromTheMenuAndActivate()
    {
        const QString id = QStringLiteral("3");
        PageButton *button = buttonOf(id);
        button->click();
        WebView *view = viewOf(id);
        QCOMPARE(browser()->current_webview(), view);

        QMenu *menu = rightClick(button);
        QVERIFY(choose(menu, QStringLiteral("Disable")));
        QVERIFY(!User::select_by_id(id)->enable());
        QVERIFY(!view->profile);
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Disable));
        QVERIFY(browser()->current_webview() != view);

        // The menu of a disabled account says so.
        menu = rightClick(button);
        QCOMPARE(entry(menu, QStringLiteral("Disable"))->isChecked(), true);
        menu->hide();

        auto activate = MessageBoxAnswerer::answerNextByText(QStringLiteral("Activate"));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(activate->answered);
        QVERIFY(User::select_by_id(id)->enable());
        QCOMPARE(browser()->current_webview(), view);
        QCOMPARE(picture(button->icon()), look(id, UserIcon::Type::Default));
        QVERIFY(waitForClient(view->page()));
    }

    void doNotDisturbFromTheMenu()
    {
        const QString id = QStringLiteral("2");
        QMenu *menu = rightClick(buttonOf(id));
        QVERIFY(choose(menu, QStringLiteral("Do not disturb")));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/notification"), true).toBool(), false);
        QCOMPARE(picture(buttonOf(id)->icon()), look(id, UserIcon::Type::Silence));
        menu = rightClick(buttonOf(id));
        QVERIFY(entry(menu, QStringLiteral("Do not disturb"))->isChecked());
        QVERIFY(choose(menu, QStringLiteral("Do not disturb")));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/notification"), false).toBool(), true);
    }

    // A new account gets a card, a button and a menu entry; at the limit the
    // limit message comes and nothing is added.
    void newAccountUpToTheLimit()
    {
        SettingsManager::set(QStringLiteral("users/size"), 4);
        PageAccount *page = openAccounts();
        QTest::mouseClick(page->ui->btn_new_user, Qt::LeftButton);
        QCOMPARE(page->cards().size(), 4);
        CardUser *card = page->cards().last();
        QCOMPARE(card->user->id(), QStringLiteral("4"));
        QCOMPARE(card->ui->name->placeholderText(), QStringLiteral("Enter the user name"));
        QVERIFY(buttonOf(QStringLiteral("4")));
        QVERIFY(usersMenu().contains(QStringLiteral("Account 4")));
        QVERIFY(waitForClient(viewOf(QStringLiteral("4"))->page()));

        auto limit = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        QTest::mouseClick(page->ui->btn_new_user, Qt::LeftButton);
        QVERIFY(limit->answered);
        QCOMPARE(limit->text,
                 QStringLiteral("Limit of 4 users reached.\nIt is not possible to create more users!"));
        QCOMPARE(page->cards().size(), 4);
        QCOMPARE(User::count_users(), 4);
        QCOMPARE(browser()->page_buttons.size(), 4);
        SettingsManager::remove(QStringLiteral("users/size"));
    }

    // No leaves everything; Yes takes button, view, profile folders and row.
    void deletingAnAccount()
    {
        const QString id = QStringLiteral("4");
        const auto [cache, storage] = AccountProfile::profile_paths(id);
        QVERIFY(QDir(storage).exists());

        auto no = MessageBoxAnswerer::answerNext(QMessageBox::No);
        QVERIFY(choose(rightClick(buttonOf(id)), QStringLiteral("Delete")));
        QVERIFY(no->answered);
        QCOMPARE(no->title, QStringLiteral("Confirm exclusion"));
        QCOMPARE(no->text, QStringLiteral("Are you sure you want to delete this item?"));
        QVERIFY(User::select_by_id(id));
        QVERIFY(buttonOf(id));
        QVERIFY(viewOf(id));

        auto yes = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        QVERIFY(choose(rightClick(buttonOf(id)), QStringLiteral("Delete")));
        QVERIFY(yes->answered);
        QVERIFY(!User::select_by_id(id));
        QVERIFY(!buttonOf(id));
        QCOMPARE(browser()->web_views().size(), 3);
        QVERIFY(!usersMenu().contains(QStringLiteral("Account 4")));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(storage).exists() && !QDir(cache).exists(), 10000);
    }

    void deletingFromTheCard()
    {
        PageAccount *page = openAccounts();
        QTest::mouseClick(page->ui->btn_new_user, Qt::LeftButton);
        CardUser *card = page->cards().last();
        const QString id = card->user->id();
        QVERIFY(buttonOf(id));

        auto no = MessageBoxAnswerer::answerNext(QMessageBox::No);
        QTest::mouseClick(card->ui->delete_, Qt::LeftButton);
        QVERIFY(no->answered);
        QCOMPARE(page->cards().last(), card);

        QPointer<CardUser> gone(card);
        auto yes = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
        QTest::mouseClick(card->ui->delete_, Qt::LeftButton);
        QVERIFY(yes->answered);
        QCOMPARE(page->cards().size(), 3);
        QVERIFY(!User::select_by_id(id));
        QVERIFY(!buttonOf(id));
        QTRY_VERIFY(!gone);
    }

    // The choice is stored and announced; the running page keeps its
    // identification until the account is set up again.
    void aUserAgentForTheNextSetUp()
    {
        const QString id = QStringLiteral("2");
        WebView *view = viewOf(id);
        QCOMPARE(userAgentIn(view), AccountProfile::user_agent_for(QStringLiteral("Default")));

        PageAccount *page = openAccounts();
        CardUser *card = cardFor(page, id);
        auto notice = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        // Picked from the open list: one change of the current text.
        card->ua_selector->setCurrentIndex(card->ua_selector->findText(QStringLiteral("Linux Firefox")));
        QVERIFY(notice->answered);
        QCOMPARE(notice->title, QStringLiteral("User-Agent Changed"));
        QCOMPARE(
            notice->text,
            QStringLiteral("Please restart this session (or the application) to apply the new User-Agent."));
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/user_agent"), QString()).toString(),
                 QStringLiteral("Linux Firefox"));

        view->load_page();
        QVERIFY(waitForClient(view->page()));
        QCOMPARE(userAgentIn(view), AccountProfile::user_agent_for(QStringLiteral("Default")));

        QTest::mouseClick(card->ui->disable, Qt::LeftButton);
        QTest::mouseClick(card->ui->disable, Qt::LeftButton);
        QVERIFY(waitForClient(view->page()));
        QCOMPARE(userAgentIn(view), AccountProfile::user_agent_for(QStringLiteral("Linux Firefox")));
        m_window->close_settings();

        // The sidebar menu checks the stored choice; choosing it again shows
        // the notice again and keeps it checked.
        QMenu *menu = rightClick(buttonOf(id));
        QMenu *agents = entry(menu, QStringLiteral("User-Agent"))->menu();
        QVERIFY(entry(agents, QStringLiteral("Linux Firefox"))->isChecked());
        auto again = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        entry(agents, QStringLiteral("Linux Firefox"))->trigger();
        QVERIFY(again->answered);
        QVERIFY(entry(agents, QStringLiteral("Linux Firefox"))->isChecked());
        auto other = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        entry(agents, QStringLiteral("Mac Safari"))->trigger();
        QVERIFY(other->answered);
        QCOMPARE(SettingsManager::get(id + QStringLiteral("/user_agent"), QString()).toString(),
                 QStringLiteral("Mac Safari"));
        menu->hide();
    }

    // What the account's pages may capture, as its card keeps it, and the
    // card told of an answer given elsewhere (the question a page brings).
    void theCardKeepsWhatTheAccountMayCapture()
    {
        const QString id = QStringLiteral("2");
        PageAccount *page = openAccounts();
        CardUser *card = cardFor(page, id);
        auto *answers = card->findChild<MediaAnswersEditor *>(QStringLiteral("media_answers"));
        QVERIFY(answers);
        QVERIFY(card->findChild<QLabel *>(QStringLiteral("sleep_note"))->text().contains(QStringLiteral("cannot ring")));
        QComboBox *camera = answers->box(MediaKind::Camera);
        QCOMPARE(camera->currentText(), QStringLiteral("Ask"));
        QVERIFY(ComboChoice::choose(camera, QStringLiteral("Don't allow")));
        QCOMPARE(MediaAnswers::answer(id, MediaKind::Camera), MediaAnswers::Answer::Deny);
        // Only this account.
        QCOMPARE(MediaAnswers::answer(User::USER_DEFAULT, MediaKind::Camera), MediaAnswers::Answer::Ask);
        MediaAnswers::set_answer(id, MediaKind::Microphone, MediaAnswers::Answer::Allow);
        QCOMPARE(answers->box(MediaKind::Microphone)->currentText(), QStringLiteral("Allow"));
        // The screen is asked for each time, or never: no lasting yes.
        QComboBox *screen = answers->box(MediaKind::Screen);
        QCOMPARE(screen->count(), 2);
        QVERIFY(ComboChoice::choose(screen, QStringLiteral("Never")));
        QCOMPARE(MediaAnswers::answer(id, MediaKind::Screen), MediaAnswers::Answer::Deny);
        MediaAnswers::set_answer(id, MediaKind::Screen, MediaAnswers::Answer::Allow);
        QCOMPARE(MediaAnswers::answer(id, MediaKind::Screen), MediaAnswers::Answer::Ask);
        QCOMPARE(screen->currentText(), QStringLiteral("Ask each time"));
        for (MediaKind kind : MediaAnswers::KINDS)
            MediaAnswers::set_answer(id, kind, MediaAnswers::Answer::Ask);
        m_window->close_settings();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageAccount)
#include "TestPageAccount.moc"
