#include "gui/window/MainWindow.h"
#include "ui_MainWindow.h"

#include "accounts/AccountStates.h"
#include "config/SettingsChanges.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/calls/MediaQuestion.h"
#include "gui/dialogs/AccountChooserDialog.h"
#include "gui/dialogs/AlertManager.h"
#include "gui/dialogs/DownloadDialog.h"
#include "gui/dialogs/ShortcutsDialog.h"
#include "gui/settings/Settings.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/LockScreen.h"
#include "gui/window/QtoasterDonation.h"
#include "lock/AppLock.h"
#include "resources/PlainText.h"
#include "theme/ThemeManager.h"
#include "webengine/PageController.h"
#include "webengine/WebClient.h"
#include "webengine/WebView.h"

#include <algorithm>
#include <utility>

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    // The newest main window is the application window until a frame
    // around it takes that place.
    ApplicationWindow::set(this);
    DownloadDialog::install();
    MediaQuestion::install();
    ui->setupUi(this);
    is_fullscreen = false;
    browser = new Browser(this);
    ui->stackedWidget->addWidget(browser);
    connect(browser, &Browser::new_chat_by_phone_requested, this, &MainWindow::new_chat_by_phone);
    connect(browser, &Browser::new_chat_requested, this, &MainWindow::new_chat);
    connect(browser, &Browser::settings_requested, this, &MainWindow::open_settings);
    connect(browser, &Browser::pages_changed, this, &MainWindow::update_user_menu);
    update_user_menu();
    lock_screen = new LockScreen(this);
    ui->stackedWidget->addWidget(lock_screen);

    theme_action_group = new QActionGroup(this);
    theme_action_group->setExclusive(true);
    for (QAction *action : {ui->actionTheme_auto, ui->actionTheme_light, ui->actionTheme_dark})
        theme_action_group->addAction(action);

    m_clipboard_timer = new QTimer(this);
    m_clipboard_timer->setSingleShot(true);
    m_clipboard_timer->setInterval(50);
    connect(m_clipboard_timer, &QTimer::timeout, this, &MainWindow::sanitize_clipboard_image);

    connect_actions();
    connect(SysTrayManager::instance(), &SysTrayManager::availability_changed, this,
            &MainWindow::follow_tray);
    AppLock *lock = AppLock::instance();
    connect(lock, &AppLock::locked, this, [this] { apply_lock(true); });
    connect(lock, &AppLock::unlocked, this, [this] { apply_lock(false); });
    connect(lock, &AppLock::options_changed, this,
            [this, lock] { ui->actionLock->setEnabled(lock->is_enabled() && !lock->is_locked()); });
    ui->actionLock->setEnabled(lock->is_enabled());
    if (lock->is_locked())
        apply_lock(true);
    settings_menubar();
    refresh_theme_menu();
    set_sidebar_visible(SettingsManager::get(SettingsKeys::SYSTEM_SIDEBAR, true).toBool(), false, false);
    SettingsChanges::watch({SettingsKeys::SYSTEM_MENUBAR}, this, [this] { settings_menubar(); });
    // Whoever stored the choice (the Appearance page, the View menu), the
    // window follows it; a change it stored itself is shown already.
    SettingsChanges::watch({SettingsKeys::SYSTEM_SIDEBAR}, this, [this] {
        const bool visible = SettingsManager::get(SettingsKeys::SYSTEM_SIDEBAR, true).toBool();
        if (visible != ui->actionToggle_sidebar->isChecked())
            set_sidebar_visible(visible, true, false);
    });
    connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &MainWindow::refresh_theme_menu);
    // With the custom title bar the frame shows it, placed by its own corner.
    if (QtoasterDonation::is_due() && !SettingsManager::get(SettingsKeys::SYSTEM_CSR, false).toBool())
        QtoasterDonation::showMessage(this);
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::update_user_menu()
{
    QMenu *menu = ui->menuUsers;
    // The menu deletes its separators; the actions belong to this window.
    menu->clear();
    for (const QPointer<QAction> &action : std::as_const(m_user_actions))
        delete action.data();
    m_user_actions.clear();

    auto *new_account = new QAction(tr("New account"), this);
    new_account->setShortcut(QKeySequence(tr("Ctrl+U")));
    connect(new_account, &QAction::triggered, browser, &Browser::add_new_user);
    menu->addAction(new_account);
    m_user_actions << new_account;
    menu->addSeparator();

    int position = 0;
    for (PageButton *button : std::as_const(browser->page_buttons)) {
        ++position;
        const UserPtr user = button->user();
        if (!user || !user->enable())
            continue;
        const QString title = AccountStates::instance()->label(user->id());
        auto *action = new QAction(PlainText::for_mnemonic_widget(title), this);
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(position)));
        QPointer<PageButton> target(button);
        connect(action, &QAction::triggered, this, [target] {
            if (target)
                target->click();
        });
        menu->addAction(action);
        m_user_actions << action;
    }
    if (AppLock::instance()->is_locked())
        set_account_actions_enabled(false);
}

void MainWindow::connect_actions()
{
    connect(ui->actionSettings, &QAction::triggered, this, &MainWindow::open_settings);
    connect(ui->actionLock, &QAction::triggered, AppLock::instance(), &AppLock::lock);
    // Window-level commands act on the top-level window: the frame, when one
    // wraps this window.
    connect(ui->actionHide, &QAction::triggered, this, &MainWindow::go_to_background);
    connect(ui->actionQuit, &QAction::triggered, this, [this] { closeEvent(nullptr); });
    connect(ui->actionGrid_view, &QAction::triggered, browser, &Browser::show_grid_view);
    connect(ui->actionOpen_DevTools, &QAction::triggered, this, &MainWindow::open_devtools);
    connect(ui->actionToggle_sidebar, &QAction::triggered, this,
            [this](bool checked) { set_sidebar_visible(checked); });
    connect(ui->actionToggle_full_screen, &QAction::triggered, this, &MainWindow::toggle_fullscreen);
    connect(ui->actionTheme_auto, &QAction::triggered, this,
            [] { ThemeManager::set_theme(ThemeManager::Type::Auto); });
    connect(ui->actionTheme_light, &QAction::triggered, this,
            [] { ThemeManager::set_theme(ThemeManager::Type::Light); });
    connect(ui->actionTheme_dark, &QAction::triggered, this,
            [] { ThemeManager::set_theme(ThemeManager::Type::Dark); });
    connect(ui->actionReset_zoom, &QAction::triggered, this, [this] { zoom(std::nullopt); });
    connect(ui->actionZoom_in, &QAction::triggered, this, [this] { zoom(0.1); });
    connect(ui->actionZoom_out, &QAction::triggered, this, [this] { zoom(-0.1); });
    connect(ui->actionReload, &QAction::triggered, browser, &Browser::reload_pages);
    connect(ui->actionNew_chat, &QAction::triggered, this, &MainWindow::new_chat);
    connect(ui->actionBy_phone_number, &QAction::triggered, this, &MainWindow::new_chat_by_phone);
    connect(ui->actionShortcuts, &QAction::triggered, this, [this] {
        ShortcutsDialog dialog(this);
        dialog.exec();
    });
    connect(ui->actionSobre_o_Tavelo, &QAction::triggered, this, &MainWindow::open_about);
}

void MainWindow::load_settings()
{
    window()->restoreGeometry(SettingsManager::get(SettingsKeys::MAIN_GEOMETRY, QByteArray()).toByteArray());
    restoreState(SettingsManager::get(SettingsKeys::MAIN_WINDOW_STATE, QByteArray()).toByteArray());
    SysTrayManager::start();
}

void MainWindow::show_window()
{
    QWidget *top = window();
    if (top->isHidden() || top->isMinimized()) {
        if (is_fullscreen)
            top->showFullScreen();
        else
            top->showNormal();
        top->activateWindow();
    } else if (!top->isActiveWindow()) {
        top->activateWindow();
        top->raise();
    } else {
        go_to_background();
    }
}

void MainWindow::save_window_state()
{
    SettingsManager::set(SettingsKeys::MAIN_GEOMETRY, window()->saveGeometry());
    SettingsManager::set(SettingsKeys::MAIN_WINDOW_STATE, saveState());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The toolkit closes every window while it quits, and gives up quitting
    // while one stays visible: that close belongs to the quit under way and
    // asks nothing again. Hidden rather than closed, the window keeps its
    // native window for whatever still runs before the loop ends.
    if (m_quitting) {
        window()->hide();
        if (event)
            event->ignore();
        return;
    }
    save_window_state();

    // Quitting while locked asks nothing: the question is no one's business
    // but the owner's, and the next start is locked again.
    if (SettingsManager::get(SettingsKeys::SYSTEM_CONFIRM_ON_CLOSE, false).toBool()
        && !AppLock::instance()->is_locked()) {
        QMessageBox box(QMessageBox::Question, tr("Close Tavelo"), tr("Are you sure you want to close?"),
                        QMessageBox::Yes | QMessageBox::No, window());
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        auto *dontAsk = new QCheckBox(tr("Don't ask again"), &box);
        box.setCheckBox(dontAsk);
        if (box.exec() != QMessageBox::Yes) {
            if (event)
                event->ignore();
            return;
        }
        if (dontAsk->isChecked())
            SettingsManager::set(SettingsKeys::SYSTEM_CONFIRM_ON_CLOSE, false);
    }

    if (event && !SettingsManager::get(SettingsKeys::SYSTEM_QUIT_IN_CLOSE, false).toBool()) {
        _prepare_for_background(event);
        return;
    }
    if (!confirm_ending_calls()) {
        if (event)
            event->ignore();
        return;
    }
    if (event)
        event->accept();
    quit_now();
}

bool MainWindow::confirm_ending_calls()
{
    const QStringList calls = AccountStates::instance()->in_calls();
    // Behind the lock the question would say whose call it is; as every
    // quit while locked, this one asks nothing.
    if (calls.isEmpty() || AppLock::instance()->is_locked())
        return true;
    QStringList labels;
    for (const QString &account_id : calls)
        labels << AccountStates::instance()->label(account_id);
    QMessageBox box(QMessageBox::Question, tr("Quit Tavelo"),
                    tr("A call is going on in {}. Quitting ends it.")
                        .replace(QStringLiteral("{}"), labels.join(QStringLiteral(", "))),
                    QMessageBox::NoButton, window());
    box.setObjectName(QStringLiteral("quit_during_call"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *quit = box.addButton(tr("End the call and quit"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("btn_end_call_and_quit"));
    QPushButton *stay = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    return box.clickedButton() == quit;
}

void MainWindow::quit_now()
{
    m_quit_requested = true;
    // A modal box (the first-run wizard, a question) runs a loop of its own,
    // and before the main loop runs the toolkit ignores a quit altogether:
    // closed, each box's caller goes on, and start-up sees the request.
    for (QWidget *modal = QApplication::activeModalWidget(); modal;) {
        modal->close();
        QWidget *next = QApplication::activeModalWidget();
        if (next == modal)
            break;
        modal = next;
    }
    save_window_state();
    const QScopedValueRollback<bool> quitting(m_quitting, true);
    QApplication::quit();
}

void MainWindow::_prepare_for_background(QCloseEvent *event)
{
    if (app_settings)
        close_settings();
    browser->close_conversations();
    go_to_background();
    if (event)
        event->ignore();
}

void MainWindow::go_to_background()
{
    if (SysTrayManager::instance()->holds_window()) {
        m_in_background = true;
        window()->hide();
    } else {
        window()->showMinimized();
    }
}

void MainWindow::follow_tray(bool available)
{
    QWidget *top = window();
    if (!available && m_in_background && top->isHidden() && !m_quitting)
        top->showMinimized();
}

void MainWindow::apply_lock(bool locked)
{
    if (locked) {
        close_popups_and_dialogs();
        if (app_settings)
            close_settings();
        delete chat_account_chooser.data();
        for (WebView *view : browser->web_views())
            view->close_devtools();
        lock_screen->prepare();
        ui->stackedWidget->setCurrentWidget(lock_screen);
        set_account_actions_enabled(false);
    } else {
        ui->stackedWidget->setCurrentWidget(browser);
        set_account_actions_enabled(true);
    }
    // The container's accessible children come and go with the lock.
    QAccessibleEvent changed(browser, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
    if (locked)
        return;
    if (const std::optional<int> account = std::exchange(m_account_after_unlock, std::nullopt))
        focus_account(*account);
    if (const QString link = std::exchange(m_link_after_unlock, QString()); !link.isEmpty())
        xdgOpenChat(link);
}

void MainWindow::set_account_actions_enabled(bool enabled)
{
    if (enabled) {
        for (const QPointer<QAction> &action : std::as_const(m_locked_actions)) {
            if (action)
                action->setEnabled(true);
        }
        m_locked_actions.clear();
        ui->menuUsers->setEnabled(true);
        ui->menuChat->setEnabled(true);
        ui->actionLock->setEnabled(AppLock::instance()->is_enabled());
        return;
    }
    // Whatever reaches an account, its content or the settings.
    QList<QAction *> actions
        = {ui->actionSettings,   ui->actionLock,     ui->actionGrid_view,       ui->actionOpen_DevTools,
           ui->actionReload,     ui->actionNew_chat, ui->actionBy_phone_number, ui->actionSobre_o_Tavelo,
           ui->actionReset_zoom, ui->actionZoom_in,  ui->actionZoom_out};
    actions << ui->menuUsers->actions() << ui->menuChat->actions();
    for (QAction *action : std::as_const(actions)) {
        if (action->isEnabled() && !action->isSeparator()) {
            action->setEnabled(false);
            m_locked_actions << action;
        }
    }
    ui->menuUsers->setEnabled(false);
    ui->menuChat->setEnabled(false);
}

void MainWindow::show_settings()
{
    // Locked, the window comes up with its lock screen and nothing more.
    if (!AppLock::instance()->is_locked())
        open_settings();
    QWidget *top = window();
    top->showNormal();
    top->activateWindow();
    top->raise();
}

void MainWindow::focus_account(int page_index)
{
    QWidget *top = window();
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
    if (AppLock::instance()->is_locked()) {
        m_account_after_unlock = page_index;
        return;
    }
    if (!browser)
        return;
    for (WebView *view : browser->web_views()) {
        if (view->page_index == page_index) {
            browser->switch_to_page(view, browser->page_buttons.value(page_index));
            return;
        }
    }
}

void MainWindow::open_settings()
{
    if (AppLock::instance()->is_locked())
        return;
    // One panel at a time: opening it again shows the one already open.
    if (app_settings) {
        ui->stackedWidget->setCurrentWidget(app_settings);
        return;
    }
    // The frame, when there is one, answers for the application.
    ApplicationWindow *application = ApplicationWindow::get();
    app_settings = new Settings(application ? application : this);
    m_settings_loop_level = QThread::currentThread()->loopLevel();
    connect(app_settings, &Settings::back_requested, this, &MainWindow::close_settings);
    connect(app_settings, &Settings::quit_requested, this, &MainWindow::quit);
    ui->stackedWidget->addWidget(app_settings);
    ui->stackedWidget->setCurrentWidget(app_settings);
}

void MainWindow::close_settings()
{
    // Released later (a button of the panel may be what called this), but
    // forgotten at once: an opening right after this builds a fresh panel
    // instead of showing the one on its way out.
    if (Settings *panel = app_settings) {
        app_settings = nullptr;
        ui->stackedWidget->removeWidget(panel);
        panel->hide();
        release_settings(panel, m_settings_loop_level);
    }
    ui->stackedWidget->setCurrentWidget(browser);
}

void MainWindow::release_settings(Settings *panel, int loop_level)
{
    // A page's dialog may still run its loop (the lock came while it was
    // open): its exec() returns into the page only once that loop has ended,
    // and a deferred deletion posted inside the loop is carried out inside
    // it, taking the dialog on the page's stack along. So the panel waits
    // until the loops begun since it opened are over.
    if (QThread::currentThread()->loopLevel() <= loop_level) {
        panel->deleteLater();
        return;
    }
    QTimer::singleShot(50, this, [this, waiting = QPointer<Settings>(panel), loop_level] {
        if (waiting)
            release_settings(waiting, loop_level);
    });
}

void MainWindow::close_popups_and_dialogs()
{
    // A menu left open would stay usable over the lock screen.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    // Rejected, a dialog's caller gets no answer to act on. A web page's own
    // dialogs are its page's to answer, and left to it.
    const auto from_page = [](const QWidget *dialog) {
        for (const QWidget *owner = dialog->parentWidget(); owner; owner = owner->parentWidget()) {
            if (qobject_cast<const WebView *>(owner))
                return true;
        }
        return false;
    };
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *top : windows) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (dialog && dialog->isVisible() && !from_page(dialog))
            dialog->reject();
    }
}

void MainWindow::open_about()
{
    open_settings();
    app_settings->open_about();
}

void MainWindow::set_sidebar_visible(bool visible, bool animated, bool persist)
{
    browser->set_sidebar_visible(visible, animated);
    const QSignalBlocker blocker(ui->actionToggle_sidebar);
    ui->actionToggle_sidebar->setChecked(visible);
    if (persist)
        SettingsManager::set(SettingsKeys::SYSTEM_SIDEBAR, visible);
}

void MainWindow::settings_menubar()
{
    // Collapsed, never hidden: a hidden menu bar would take its shortcuts along.
    ui->menubar->setMaximumHeight(SettingsManager::get(SettingsKeys::SYSTEM_MENUBAR, true).toBool() ? 2000
                                                                                                    : 0);
}

void MainWindow::refresh_theme_menu()
{
    const QString theme = SettingsManager::get(SettingsKeys::SYSTEM_THEME, QStringLiteral("auto")).toString();
    const QList<QPair<QAction *, QString>> actions = {{ui->actionTheme_auto, QStringLiteral("auto")},
                                                      {ui->actionTheme_light, QStringLiteral("light")},
                                                      {ui->actionTheme_dark, QStringLiteral("dark")}};
    // No signal blocker: the action group has to see the change to know
    // which action is checked, or choosing that theme again would untick it.
    // Checking an action does not trigger it, so nothing is applied twice.
    bool known = false;
    for (const auto &[action, value] : actions) {
        if (theme == value) {
            action->setChecked(true);
            known = true;
        }
    }
    if (!known) {
        for (const auto &[action, value] : actions)
            action->setChecked(false);
    }
}

void MainWindow::xdgOpenChat(const QString &link)
{
    // Whatever reaches the channel is outside input: only the service's own
    // chat links go to the page.
    if (!WebClient::isServiceLink(link)) {
        QString shown = link.left(200);
        shown.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")), QStringLiteral("?"));
        Console::printLine(QStringLiteral("Ignoring a link that is not a WhatsApp chat link: %1").arg(shown));
        return;
    }
    if (AppLock::instance()->is_locked()) {
        m_link_after_unlock = link;
        return;
    }
    with_chat_account([link](WebView *view) { view->whatsapp_page->xdg_open_chat(link); });
}

void MainWindow::with_chat_account(const std::function<void(WebView *)> &open)
{
    QList<WebView *> candidates;
    for (WebView *view : browser->web_views()) {
        if (view->user->enable() && view->whatsapp_page && !view->is_shutting_down())
            candidates << view;
    }
    const bool ask = SettingsManager::get(SettingsKeys::CHAT_LINKS_ASK, false).toBool();
    if (!ask || candidates.size() < 2) {
        if (WebView *view = active_account_view())
            open(view);
        return;
    }
    const auto goTo = [this, open](const QString &accountId) {
        for (WebView *view : browser->web_views()) {
            if (view->user->id() == accountId && view->user->enable() && view->whatsapp_page) {
                browser->switch_to_page(view, browser->page_buttons.value(view->page_index));
                open(view);
                return true;
            }
        }
        return false;
    };
    // A remembered account that was deleted or disabled since is asked about again.
    if (goTo(SettingsManager::get(SettingsKeys::CHAT_LINKS_ACCOUNT).toString()))
        return;

    // One chooser at a time; the latest link is the one the user wants.
    delete chat_account_chooser.data();
    QList<AccountChooserDialog::Choice> choices;
    for (WebView *view : std::as_const(candidates))
        choices.append({view->user->id(), view->account_label(), view->user->icon()});
    const WebView *shown = browser->current_webview();
    chat_account_chooser = new AccountChooserDialog(choices, shown ? shown->user->id() : QString(), window());
    chat_account_chooser->setAttribute(Qt::WA_DeleteOnClose);
    connect(chat_account_chooser, &AccountChooserDialog::chosen, this,
            [goTo](const QString &accountId, bool remember) {
                if (remember)
                    SettingsManager::set(SettingsKeys::CHAT_LINKS_ACCOUNT, accountId);
                goTo(accountId);
            });
    // Shown without a loop of its own: links and notifications keep arriving.
    chat_account_chooser->open();
}

void MainWindow::new_chat()
{
    if (WebView *view = active_account_view())
        view->whatsapp_page->new_chat();
}

void MainWindow::new_chat_by_phone()
{
    with_chat_account([](WebView *view) { view->whatsapp_page->open_chat_by_number(); });
}

void MainWindow::open_devtools()
{
    if (WebView *view = active_account_view())
        view->open_devtools();
}

WebView *MainWindow::active_account_view()
{
    WebView *view = browser->current_webview();
    if (!view || !view->whatsapp_page) {
        AlertManager::no_active_account(this);
        return nullptr;
    }
    return view;
}

void MainWindow::zoom(std::optional<double> step)
{
    if (WebView *view = browser->current_webview())
        view->set_zoom_factor_page(step);
}

void MainWindow::toggle_fullscreen()
{
    is_fullscreen = !is_fullscreen;
    if (is_fullscreen)
        window()->showFullScreen();
    else
        window()->showNormal();
}

namespace {

// Text, HTML, addresses or anything else beside the image is what the user
// copied as well (spreadsheet cells, a web page's image with its markup):
// only a lone image may be replaced.
bool holdsOnlyAnImage(const QMimeData *data)
{
    if (!data || !data->hasImage())
        return false;
    const QStringList formats = data->formats();
    return std::all_of(formats.cbegin(), formats.cend(), [](const QString &format) {
        return format.startsWith(QStringLiteral("image/")) || format == u"application/x-qt-image";
    });
}

} // namespace

bool MainWindow::event(QEvent *event)
{
    // Every widget of the active window hears of its activation, so this
    // works inside the frame as well.
    if (event->type() == QEvent::WindowActivate && holdsOnlyAnImage(QApplication::clipboard()->mimeData()))
        m_clipboard_timer->start();
    return QMainWindow::event(event);
}

void MainWindow::sanitize_clipboard_image()
{
    QClipboard *clipboard = QApplication::clipboard();
    // The clipboard may have changed during the delay.
    if (!holdsOnlyAnImage(clipboard->mimeData()))
        return;
    const QImage image = clipboard->image();
    if (image.isNull() || image.cacheKey() == _last_sanitized_key)
        return;
    // Some programs put images on the clipboard in forms the web client cannot
    // paste; a round trip through PNG hands it a plain decoded image.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        return;
    const bool encoded = image.save(&buffer, "PNG");
    buffer.close();
    if (!encoded)
        return;
    const QImage clean = QImage::fromData(png, "PNG");
    if (clean.isNull())
        return;
    // Remember the replacement, so placing it does not start another round.
    _last_sanitized_key = clean.cacheKey();
    clipboard->setImage(clean);
}
