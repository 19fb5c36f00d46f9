/*
 * Exercises the settings panel as a part of the main window: how it is opened, moved through, laid
 * out, left and used to quit. One window serves all cases; init() shows it again and removes keys
 * that cases change, and cleanup() closes the panel and carries out its pending deletion. The
 * cases reach a page through its menu button and then read the panel's page stack, where the
 * button of the shown page is the disabled one. The quit cases run a real event loop through
 * runLoop(), whose exit code tells a quit from a refusal.
 */
#include "MessageBoxAnswerer.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/NotificationSound.h"
#include "config/Database.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "gui/accounts/Browser.h"
#include "gui/settings/PageCustomizations.h"
#include "gui/settings/PageNotifications.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "ui_MainWindow.h"
#include "ui_PageCustomizations.h"
#include "ui_PageNotifications.h"
#include "ui_Settings.h"
#include "webengine/WebView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <memory>

using namespace WebEngineTest;

// The settings panel inside the real main window: its pages and menu, the
// way back, and its Quit command.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Outlives every case, so its size and visibility carry over from one to the next; cases that
    // depend on them set them first.
    std::unique_ptr<MainWindow> m_window;

    // Runs `action` inside the event loop; the loop then ends with 0 when the
    // action quit the application, else with -1 once the events the action
    // queued have run.
    static int runLoop(const std::function<void()> &action)
    {
        // Posted rather than called directly: an exit asked for before exec() has started would be
        // lost. The inner timer is queued only after the action, which puts it behind the events
        // the action has posted.
        QTimer::singleShot(0, qApp, [action] {
            action();
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(-1); });
        });
        return QCoreApplication::exec();
    }

    // The window keeps hold of the panel, and the pointer is good only until the panel is closed.
    // Cases that reach past that point need a QPointer.
    Settings *openPanel()
    {
        m_window->open_settings();
        return m_window->app_settings;
    }

    // The names of the menu buttons that can be clicked.
    static QStringList enabledButtons(Settings *panel)
    {
        // Follows the order of page_buttons, as allButtonsBut() does, so the two lists can be
        // compared directly.
        QStringList names;
        for (QPushButton *button : std::as_const(panel->page_buttons)) {
            if (button->isEnabled())
                names << button->objectName();
        }
        return names;
    }

    // The expected counterpart of enabledButtons(): comparing the two proves that the named button
    // is disabled and that it is the only one.
    static QStringList allButtonsBut(Settings *panel, const QString &name)
    {
        QStringList names;
        for (QPushButton *button : std::as_const(panel->page_buttons))
            names << button->objectName();
        names.removeOne(name);
        return names;
    }

    // Settings panels in the window's stack.
    int panelsShown() const
    {
        int panels = 0;
        // The cast gives null for any other widget, so each comparison adds 1 for a settings panel
        // and 0 otherwise.
        for (int i = 0; i < m_window->ui->stackedWidget->count(); ++i)
            panels += qobject_cast<Settings *>(m_window->ui->stackedWidget->widget(i)) != nullptr;
        return panels;
    }

private slots:
    void initTestCase()
    {
        startFakeClient(this);
        // With this left on, hiding or closing the window could end the application by itself, and
        // the quit cases could not tell that from the Quit command.
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(User::create_new_user());
        m_window = WindowFixture::open();
        QVERIFY(m_window);
    }

    void cleanupTestCase() { WindowFixture::close(m_window); }

    void init()
    {
        // These are keys that the cases below set or click; a leftover confirmation setting would
        // bring up a question in a case that does not answer it.
        for (const char *key : {"system/confirm_on_close", "system/quit_in_close", "notification/show_msg"})
            SettingsManager::remove(QLatin1String(key));
        // A quit in an earlier case left the window hidden.
        m_window->show();
        // Visibility and layout checks need a window that is really on screen, and show() returns
        // before it is.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        if (m_window->app_settings)
            m_window->close_settings();
        // A closed panel is only marked for deletion. Without this step it would live on into the
        // next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void aNewPanelShowsGeneral()
    {
        Settings *panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), panel);
        // The order matters as well as the names: the panel opens at index 0, which must be the
        // general page.
        QStringList pages;
        for (int i = 0; i < panel->pages->count(); ++i)
            pages << panel->pages->widget(i)->objectName();
        QCOMPARE(pages,
                 (QStringList {QStringLiteral("PageGeneral"), QStringLiteral("PageAccount"),
                               QStringLiteral("PageLock"), QStringLiteral("PageAppearance"),
                               QStringLiteral("PageCustomizations"), QStringLiteral("PageNotifications"),
                               QStringLiteral("PageNetwork"), QStringLiteral("PagePerformance"),
                               QStringLiteral("PageDebugging"), QStringLiteral("PageAbout")}));
        QCOMPARE(panel->pages->currentIndex(), 0);
        QVERIFY(!panel->ui->btn_page_general->isEnabled());
        QCOMPARE(enabledButtons(panel), allButtonsBut(panel, QStringLiteral("btn_page_general")));
    }

    void noPageScrollsSidewaysAtTheUsualSize_data()
    {
        // One row for each of the ten pages listed in the case above.
        QTest::addColumn<QString>("button");
        for (const char *button : {"btn_page_general", "btn_account", "btn_page_lock", "btn_page_appearence",
                                   "btn_page_customizations", "btn_page_notifications", "btn_page_network",
                                   "btn_page_performance", "btn_page_debug", "btn_page_help"})
            QTest::newRow(button) << QString::fromLatin1(button);
    }

    // The window's usual width: every page fits it, its columns and the
    // accounts' cards laid out within it.
    void noPageScrollsSidewaysAtTheUsualSize()
    {
        QFETCH(QString, button);
        // Outside text of any length: an account's name and its sound file.
        const UserPtr user = User::select().first();
        const QString name = user->name();
        user->setName(QStringLiteral("A family account with a name much longer than any card is wide"));
        NotificationSound sound;
        sound.kind = NotificationSound::Kind::File;
        sound.file = QStringLiteral("/home/someone/Sounds/a-notification-sound-with-a-very-long-name-"
                                    "that-goes-on-and-on-and-on.oga");
        sound.save(user->id());
        // Runs on every way out, including the early return of a failed QVERIFY, so the long name
        // and the sound file do not reach later cases. The sound goes back to a default
        // NotificationSound.
        const auto restore = qScopeGuard([&] {
            user->setName(name);
            NotificationSound().save(user->id());
        });
        // The name, the sound and the size are set before the panel opens, so its pages are first
        // laid out with them.
        m_window->resize(1000, 600);
        Settings *panel = openPanel();
        QVERIFY(panel);
        auto *menuButton = panel->findChild<QPushButton *>(button);
        QVERIFY(menuButton);
        // The general page's button is disabled in a new panel because its page is already shown;
        // that row measures the page as it opened.
        if (menuButton->isEnabled())
            menuButton->click();
        QWidget *page = panel->pages->currentWidget();
        QScrollArea *area = panel->ui->scrollArea;
        // The layout settles only after some events have run. The width needed is compared once
        // the content has taken the width of the viewport.
        QTRY_COMPARE(area->widget()->width(), area->viewport()->width());
        // A page cannot be made narrower than this hint, so one that needs 800 px in a viewport of
        // 750 would have to scroll. The message names the page and both widths.
        QVERIFY2(page->minimumSizeHint().width() <= area->viewport()->width(),
                 qPrintable(QStringLiteral("%1 needs %2 px of %3")
                                .arg(page->objectName())
                                .arg(page->minimumSizeHint().width())
                                .arg(area->viewport()->width())));
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
        // Nor a scrolling part of the page (the accounts' cards).
        for (const QScrollArea *inner : page->findChildren<QScrollArea *>()) {
            // A hidden area is skipped, as its scroll bar would say nothing about what the user
            // sees.
            if (inner->isVisible())
                QTRY_VERIFY2(!inner->horizontalScrollBar()->isVisible(), qPrintable(inner->objectName()));
        }
    }

    // The style sheet and script panels side by side where both fit, one
    // above the other where not.
    void theCustomizationsPanelsFollowTheWidth()
    {
        Settings *panel = openPanel();
        QVERIFY(panel);
        panel->ui->btn_page_customizations->click();
        auto *page = panel->findChild<PageCustomizations *>();
        QVERIFY(page);
        const QWidget *css = page->ui->css_files_group;
        const QWidget *js = page->ui->js_files_group;
        // Wide enough for both: the panels share a top edge, and the script panel starts to the
        // right of where the style sheet panel ends.
        m_window->resize(1600, 700);
        QTRY_COMPARE(js->y(), css->y());
        QVERIFY(js->x() > css->x() + css->width());
        m_window->resize(1000, 700);
        // After narrowing, the script panel must start below the bottom edge of the other one.
        // Once that holds the move is done, so the left edges can be compared without waiting.
        QTRY_VERIFY(js->y() > css->y() + css->height());
        QCOMPARE(js->x(), css->x());
        QTRY_VERIFY(!panel->ui->scrollArea->horizontalScrollBar()->isVisible());
    }

    // The general page has no row: it is shown from the start, so its button is disabled and could
    // not be clicked.
    void everyMenuButtonShowsItsPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");
        QTest::newRow("accounts") << "btn_account"
                                  << "PageAccount";
        QTest::newRow("appearance") << "btn_page_appearence"
                                    << "PageAppearance";
        QTest::newRow("customizations") << "btn_page_customizations"
                                        << "PageCustomizations";
        QTest::newRow("notifications") << "btn_page_notifications"
                                       << "PageNotifications";
        QTest::newRow("performance") << "btn_page_performance"
                                     << "PagePerformance";
        QTest::newRow("network") << "btn_page_network"
                                 << "PageNetwork";
        QTest::newRow("debugging") << "btn_page_debug"
                                   << "PageDebugging";
        QTest::newRow("about") << "btn_page_help"
                               << "PageAbout";
    }

    void everyMenuButtonShowsItsPage()
    {
        QFETCH(QString, button);
        QFETCH(QString, page);
        Settings *panel = openPanel();
        auto *clicked = panel->findChild<QPushButton *>(button);
        QVERIFY(clicked);
        QTest::mouseClick(clicked, Qt::LeftButton);
        QCOMPARE(panel->pages->currentWidget()->objectName(), page);
        // Clicking must disable the new page's button and also enable the previous one again, here
        // that of the general page.
        QCOMPARE(enabledButtons(panel), allButtonsBut(panel, button));
        // The shown page's button cannot be clicked again.
        QTest::mouseClick(clicked, Qt::LeftButton);
        // The button is disabled by now and ignores the mouse, so the page stays.
        QCOMPARE(panel->pages->currentWidget()->objectName(), page);

        // A page still to be written says so instead of staying blank.
        if (auto *label
            = panel->pages->currentWidget()->findChild<QLabel *>(QStringLiteral("label_unavailable")))
            QCOMPARE(label->text(), QStringLiteral("Not available yet"));
    }

    // The sound is chosen per account: the Notifications page's hint leads there.
    void theSoundHintLeadsToTheAccountsCards()
    {
        Settings *panel = openPanel();
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("btn_page_notifications")),
                          Qt::LeftButton);
        auto *notifications = qobject_cast<PageNotifications *>(panel->pages->currentWidget());
        QVERIFY(notifications);
        QLabel *hint = notifications->ui->label_sound_info;
        QVERIFY(!hint->text().contains(QStringLiteral("WhatsApp")));
        // The target of the link is what the label sends when it is clicked, so it must match the
        // text used in the signal below.
        QVERIFY(hint->text().contains(QStringLiteral("href=\"accounts\"")));
        // Emitted directly, which spares the test from finding where the link lies within the
        // label.
        emit hint->linkActivated(QStringLiteral("accounts"));
        QCOMPARE(panel->pages->currentWidget()->objectName(), QStringLiteral("PageAccount"));
    }

    void aboutFromTheHelpMenu()
    {
        // The panel must be closed here, so that the menu action is shown to open it and not
        // merely to change its page.
        QVERIFY(!m_window->app_settings);
        m_window->ui->actionSobre_o_Tavelo->trigger();
        Settings *panel = m_window->app_settings;
        QVERIFY(panel);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), panel);
        QCOMPARE(panel->pages->currentWidget()->objectName(), QStringLiteral("PageAbout"));
        QCOMPARE(enabledButtons(panel), allButtonsBut(panel, QStringLiteral("btn_page_help")));
    }

    void backThenAFreshPanelShowsTheChange()
    {
        // A QPointer turns null when its object is deleted, so the case can see the old panel
        // first still alive and later gone.
        QPointer<Settings> first = openPanel();
        first->ui->btn_page_notifications->click();
        auto *page = first->findChild<PageNotifications *>();
        QVERIFY(page->ui->show_msg->isChecked());
        page->ui->show_msg->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("notification/show_msg"), true), QVariant(false));

        QTest::mouseClick(first->ui->btn_back, Qt::LeftButton);
        // The window is back on the browser and the panel has left the stack at once, although the
        // object itself is deleted later.
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), m_window->browser);
        QCOMPARE(panelsShown(), 0);
        // Opened again at once, while the old panel waits to be released: a
        // fresh one, and the old one goes with its pages.
        Settings *second = openPanel();
        // Both panels exist at this moment. Opening again must build a new one and not hand back
        // the panel that is about to be deleted.
        QVERIFY(first);
        QVERIFY(second != first.data());
        QCOMPARE(panelsShown(), 1);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), second);
        // The waiting runs the event loop, which carries out the pending deletion; the new panel
        // must survive it.
        QTRY_VERIFY(!first);
        QCOMPARE(second->pages->currentIndex(), 0);
        // The second panel was built after the click, so its box shows the stored false. This also
        // proves that the setting did not live in the first panel alone.
        QVERIFY(!second->findChild<PageNotifications *>()->ui->show_msg->isChecked());
    }

    void donateOpensTheDonationPage()
    {
        // Must exist before the click, so that the address is recorded in its list.
        DesktopCapture desktop({QStringLiteral("https")});
        Settings *panel = openPanel();
        QTest::mouseClick(panel->ui->btn_donate, Qt::LeftButton);
        QCOMPARE(desktop.opened, QList<QUrl> {QUrl(DONATION_PAGE_URL)});
        // Donating leaves the settings open.
        QCOMPARE(m_window->app_settings, panel);
    }

    void quitAskedAndRefused()
    {
        SettingsManager::set(QStringLiteral("system/confirm_on_close"), true);
        Settings *panel = openPanel();
        // Declared outside the action, so the answer can be read after the loop has ended.
        std::shared_ptr<MessageBoxAnswerer::Answer> box;
        QCOMPARE(runLoop([&] {
                     // Armed first, since the click is what brings up the question.
                     box = MessageBoxAnswerer::answerNext(QMessageBox::No);
                     panel->ui->btn_quit->click();
                 }),
                 -1);
        // Without this check a Quit button that did nothing would pass too, as the loop also ends
        // with -1 then.
        QVERIFY(box->answered);
        QCOMPARE(box->text, QStringLiteral("Are you sure you want to close?"));
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->app_settings, panel);
        QCOMPARE(m_window->ui->stackedWidget->currentWidget(), panel);
    }

    void quitEndsTheProgramEvenWhenClosingHides_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("without confirmation") << false;
        QTest::newRow("confirmed") << true;
    }

    void quitEndsTheProgramEvenWhenClosingHides()
    {
        QFETCH(bool, confirm);
        // The setting is false, yet the Quit command must still end the loop with 0. Both rows use
        // it, with and without the question.
        SettingsManager::set(QStringLiteral("system/quit_in_close"), false);
        SettingsManager::set(QStringLiteral("system/confirm_on_close"), confirm);
        // Removed so that finding the key at the end proves that this quit saved the window's
        // geometry.
        SettingsManager::remove(QStringLiteral("main/geometry"));
        Settings *panel = openPanel();
        std::shared_ptr<MessageBoxAnswerer::Answer> box;
        QCOMPARE(runLoop([&] {
                     // Armed only when a question is due; otherwise the pointer stays null.
                     if (confirm)
                         box = MessageBoxAnswerer::answerNext(QMessageBox::Yes);
                     panel->ui->btn_quit->click();
                 }),
                 0);
        // With no confirmation the pointer is null and the left side is false; with it, the
        // question must really have been answered. Either way the result equals the column.
        QCOMPARE(bool(box && box->answered), confirm);
        QVERIFY(SettingsManager::contains(QStringLiteral("main/geometry")));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestSettings)
#include "TestSettings.moc"
