#include "gui/accounts/Browser.h"

#include "config/SettingsKeys.h"
#include "environment/SetupManager.h"
#include "ui_Browser.h"

#include "accounts/AccountStates.h"
#include "accounts/Accounts.h"
#include "accounts/DoNotDisturb.h"
#include "accounts/IdleSuspension.h"
#include "accounts/ProcessMemory.h"
#include "config/SettingsManager.h"
#include "gui/accounts/AccountContainerAccessible.h"
#include "gui/accounts/AccountGrid.h"
#include "gui/accounts/CardUser.h"
#include "gui/accounts/PageButton.h"
#include "gui/calls/CallWindow.h"
#include "gui/dialogs/AlertManager.h"
#include "gui/onboarding/OnboardingDialog.h"
#include "gui/tray/SysTrayManager.h"
#include "proxy/ProxyManager.h"
#include "resources/PlainText.h"
#include "resources/SystemIcon.h"
#include "resources/UserIcon.h"
#include "webengine/CallPage.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QAction>
#include <QEasingCurve>
#include <QMenu>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariant>
#include <QWebEngineProfile>

namespace {

// Only a page on screen has a picture worth keeping: grabbing one that was
// never shown (every start selects its first account before the window
// appears) reads back a blank page from the engine and holds a window-sized
// pixmap for nothing.
void storeScreenshot(QWidget *current)
{
    if (auto *view = qobject_cast<WebView *>(current); view && view->isVisible())
        view->cached_screenshot = view->grab();
}

} // namespace

Browser::Browser(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::Browser)
{
    ui->setupUi(this);
    // Icon-only buttons: a screen reader speaks what the tooltip says.
    for (QPushButton *button :
         {ui->btn_new_account, ui->btn_new_chat_number, ui->btn_new_chat, ui->btn_open_settings})
        button->setAccessibleName(button->toolTip());
    _sidebar_expanded_width = qMax(50, ui->browser_sidebar->maximumWidth());

    connect(ui->btn_new_account, &QPushButton::clicked, this, [this] { add_new_user(); });
    connect(ui->btn_new_chat_number, &QPushButton::clicked, this, &Browser::new_chat_by_phone_requested);
    connect(ui->btn_new_chat, &QPushButton::clicked, this, &Browser::new_chat_requested);
    connect(ui->btn_open_settings, &QPushButton::clicked, this, &Browser::settings_requested);
    connect(ThemeManager::instance(), &ThemeManager::theme_changed, this, &Browser::_update_buttons);
    connect(Accounts::instance(), &Accounts::added, this, [this](const UserPtr &user) {
        _add_page(user);
        emit pages_changed();
    });
    connect(Accounts::instance(), &Accounts::changed, this, &Browser::_account_changed);
    connect(Accounts::instance(), &Accounts::removed, this, &Browser::delete_page);
    // The engine would send each account's next request through the proxy
    // it had before.
    connect(ProxyManager::instance(), &ProxyManager::changed, this, [this](const QString &account_id) {
        for (WebView *view : web_views()) {
            if (account_id.isEmpty() || view->user->id() == account_id)
                view->notice_proxy_change();
        }
    });

    grid = new AccountGrid(this);
    ui->pages->addWidget(grid);
    connect(grid, &AccountGrid::chosen, this, [this](WebView *view) {
        if (PageButton *button = button_for(view->user))
            switch_to_page(view, button);
        else
            ui->pages->setCurrentWidget(view);
    });
    btn_grid_view = make_action_button(tr("Grid view"));
    btn_grid_view->setObjectName(QStringLiteral("btn_grid_view"));
    ui->layout_2->insertWidget(ui->layout_2->indexOf(ui->line_2), btn_grid_view);
    connect(btn_grid_view, &QPushButton::clicked, this, &Browser::show_grid_view);
    // Inside the sandbox, files and drops fail without a word; this says why.
    if (SetupManager::is_flatpak()) {
        btn_flatpak_help = make_action_button(tr("Flatpak sandbox help"));
        btn_flatpak_help->setObjectName(QStringLiteral("btn_flatpak_help"));
        ui->layout_2->insertWidget(ui->layout_2->indexOf(btn_grid_view), btn_flatpak_help);
        connect(btn_flatpak_help, &QPushButton::clicked, this,
                [this] { OnboardingDialog::show_flatpak_permissions_dialog(this); });
    }

    _set_up_suspension();

    if (User::count_users() == 0)
        User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
    for (const UserPtr &user : User::select())
        _add_page(user);

    _select_default_page();
    settings_sidebar();
    _update_buttons(ThemeManager::get_current_theme(), ThemeManager::get_current_color_scheme());

    // Quiet hours start and end on their own: the buttons follow them.
    connect(DoNotDisturb::instance(), &DoNotDisturb::changed, this, [this] {
        for (PageButton *button : std::as_const(page_buttons))
            button->update_user_icon();
    });
    DoNotDisturb::instance()->reschedule();
    AccountContainerAccessible::install(this);
}

Browser::~Browser()
{
    shutdown();
    delete ui;
}

QPushButton *Browser::make_action_button(const QString &toolTip)
{
    auto *button = new QPushButton(ui->settings_buttons_layout);
    button->setMinimumSize(35, 35);
    button->setText(QString());
    button->setIconSize(ui->btn_open_settings->iconSize());
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

void Browser::_update_buttons(ThemeManager::Type, compat::ColorScheme scheme)
{
    const SystemIcon::Type theme
        = scheme == compat::ColorScheme::Dark ? SystemIcon::Type::Dark : SystemIcon::Type::Light;
    ui->btn_new_account->setIcon(SystemIcon::get_icon(QStringLiteral("new_account"), theme));
    ui->btn_open_settings->setIcon(SystemIcon::get_icon(QStringLiteral("open_settings"), theme));
    ui->btn_new_chat->setIcon(SystemIcon::get_icon(QStringLiteral("new_chat"), theme));
    ui->btn_new_chat_number->setIcon(SystemIcon::get_icon(QStringLiteral("new_chat_number"), theme));
    if (btn_flatpak_help)
        btn_flatpak_help->setIcon(SystemIcon::get_icon(QStringLiteral("flatpak_help"), theme));
    try {
        btn_grid_view->setIcon(SystemIcon::get_icon(QStringLiteral("view_grid"), theme));
    } catch (const SystemIcon::UnknownIcon &) {
        btn_grid_view->setIcon(SystemIcon::get_icon(QStringLiteral("new_chat"), theme));
    }
}

void Browser::_set_up_suspension()
{
    suspension = AccountStates::instance()->suspension();
    suspension->set_busy_check([this](const QString &accountId) {
        const WebView *view = view_for(accountId);
        return view && view->has_work_in_progress();
    });
    connect(suspension, &IdleSuspension::suspend_requested, this, &Browser::_suspend_account);
    connect(suspension, &IdleSuspension::wake_requested, this, [this](const QString &accountId) {
        if (WebView *view = view_for(accountId))
            view->wake();
    });
}

void Browser::_suspend_account(const QString &accountId)
{
    WebView *view = view_for(accountId);
    if (view && view != ui->pages->currentWidget() && view->suspend())
        return;
    // It could not sleep after all (shown, devtools open, or gone): it stays
    // awake and its idle time starts again.
    suspension->wake(accountId);
}

void Browser::_add_page(const UserPtr &user)
{
    const int index = ++page_count;
    // Made inside the stack, not moved there afterwards: a page loaded in a
    // view without a parent draws a first frame at the view's default size
    // even once hidden, and the engine keeps that 1.2 MB buffer per account.
    auto *view = new WebView(user, index, ui->pages);
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
        if (ok && view->user)
            suspension->note_loaded(view->user->id());
        // Once every account is up, what start-up freed goes back.
        if (view->user && m_awaiting_first_load.remove(view->user->id()) && m_awaiting_first_load.isEmpty())
            QTimer::singleShot(0, this, &ProcessMemory::release_free_heap);
    });
    // The client's own windows (its calls) open as windows of the account.
    connect(view, &WebView::call_window_opened, this, [](CallPage *page) { CallWindow::open(page); });
    AccountStates::instance()->track(user, index);
    if (user->enable())
        m_awaiting_first_load.insert(user->id());
    ui->pages->addWidget(view);

    auto *button = new PageButton(user, index, ui->browser_sidebar);
    button->setObjectName(QStringLiteral("page_button_%1").arg(index));
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QPushButton::clicked, this,
            [this, view, button] { _handle_page_button_click(view, button); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint &pos) {
        // One menu at a time, kept until the next one: an entry may open a
        // modal box whose loop would otherwise delete the menu under the
        // entry's own handler. Shown without a loop of its own for the same
        // reason (Delete removes the button, and the menu with it).
        delete m_button_menu.data();
        m_button_menu = CardUser::create_page_button_context_menu(button, button->user());
        m_button_menu->popup(button->mapToGlobal(pos));
    });
    ui->page_buttons_layout->addWidget(button);
    page_buttons.insert(index, button);
    AccountContainerAccessible::page_added();
}

QList<WebView *> Browser::web_views() const
{
    QList<WebView *> views;
    for (int i = 0; i < ui->pages->count(); ++i) {
        if (auto *view = qobject_cast<WebView *>(ui->pages->widget(i)))
            views << view;
    }
    return views;
}

WebView *Browser::view_for(const UserPtr &user) const
{
    return user ? view_for(user->id()) : nullptr;
}

WebView *Browser::view_for(const QString &accountId) const
{
    for (WebView *view : web_views()) {
        if (view->user && view->user->id() == accountId)
            return view;
    }
    return nullptr;
}

PageButton *Browser::button_for(const UserPtr &user) const
{
    if (!user)
        return nullptr;
    for (PageButton *button : page_buttons) {
        if (button->user() && button->user()->id() == user->id())
            return button;
    }
    return nullptr;
}

void Browser::_select_default_page()
{
    for (PageButton *button : std::as_const(page_buttons)) {
        if (!button->user() || !button->user()->enable())
            continue;
        if (WebView *view = view_for(button->user()))
            switch_to_page(view, button);
        return;
    }
}

void Browser::switch_to_page(WebView *page, PageButton *button)
{
    if (!page || !button)
        return;
    storeScreenshot(ui->pages->currentWidget());
    for (PageButton *other : std::as_const(page_buttons))
        other->unselected();
    AccountStates::instance()->set_on_screen(page->user->id());
    ui->pages->setCurrentWidget(page);
    _last_active_webview = page;
    ProxyManager::apply(page->user->id());
    if (page->whatsapp_page)
        page->whatsapp_page->show_toast(page->account_label());
    button->selected();
}

void Browser::_handle_page_button_click(WebView *page, PageButton *button)
{
    if (button->user()->enable()) {
        switch_to_page(page, button);
        return;
    }
    QMessageBox box(QMessageBox::Information, tr("Account disabled"), tr("This account is disabled."),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        tr("You can reactivate it now or use the right-click menu to manage this account."));
    QPushButton *activate = box.addButton(tr("Activate"), QMessageBox::AcceptRole);
    box.addButton(tr("Not now"), QMessageBox::RejectRole);
    box.exec();
    if (box.clickedButton() != activate)
        return;
    CardUser::set_user_enabled(button->user(), true);
    switch_to_page(page, button);
}

WebView *Browser::current_webview() const
{
    if (auto *view = qobject_cast<WebView *>(ui->pages->currentWidget()))
        return view;
    return _last_active_webview;
}

void Browser::add_new_user()
{
    if (!Accounts::create())
        AlertManager::limit_users(this);
}

void Browser::_account_changed(const UserPtr &user, Accounts::Change what)
{
    // The button shows the name, the icon and whether notifications are off.
    update_icons_page_button(user);
    if (what == Accounts::Change::Enabled) {
        WebView *view = view_for(user);
        // A view without a profile is a disabled account's.
        if (view && user->enable() != bool(view->profile))
            disable_page(user);
    }
}

void Browser::disable_page(const UserPtr &user)
{
    PageButton *button = button_for(user);
    WebView *view = view_for(user);
    if (button && view) {
        view->user = user;
        if (user->enable()) {
            button->show();
            view->enable_page();
        } else {
            view->disable_page();
        }
    }
    _select_default_page();
    emit pages_changed();
}

void Browser::delete_page(const UserPtr &user)
{
    PageButton *button = button_for(user);

    if (WebView *view = view_for(user)) {
        ui->pages->removeWidget(view);
        view->shutdown();
        view->remove_files();
        view->close();
        view->setParent(nullptr);
        view->deleteLater();
        if (_last_active_webview == view)
            _last_active_webview = nullptr;
    }
    if (button) {
        page_buttons.remove(button->page_index);
        button->close();
        button->deleteLater();
    }
    _select_default_page();
    emit pages_changed();
}

void Browser::update_icons_page_button(const UserPtr &user)
{
    if (PageButton *button = button_for(user))
        button->setUser(user);
    if (WebView *view = view_for(user))
        view->user = user;
    emit pages_changed();
}

void Browser::show_grid_view()
{
    storeScreenshot(ui->pages->currentWidget());
    QList<WebView *> views;
    for (WebView *view : web_views()) {
        if (view->user && view->user->enable())
            views << view;
    }
    grid->show_views(views,
                     grid->area_in(ui->pages->contentsRect().size(), ui->pages->currentWidget() == grid));
    if (views.isEmpty())
        return;
    for (PageButton *button : std::as_const(page_buttons))
        button->unselected();
    AccountStates::instance()->set_on_screen(QString());
    ui->pages->setCurrentWidget(grid);
}

void Browser::set_sidebar_visible(bool visible, bool animated)
{
    if (_sidebar_animation_group) {
        _sidebar_animation_group->stop();
        _sidebar_animation_group->deleteLater();
        _sidebar_animation_group = nullptr;
    }
    QFrame *sidebar = ui->browser_sidebar;
    const bool open = sidebar->maximumWidth() > 0;
    if (visible == open && visible == sidebar->isVisible())
        return;
    const int target = visible ? _sidebar_expanded_width : 0;

    if (!animated) {
        if (visible)
            sidebar->show();
        sidebar->setMinimumWidth(target);
        sidebar->setMaximumWidth(target);
        if (!visible)
            sidebar->hide();
        return;
    }

    if (visible)
        sidebar->show();
    auto *group = new QParallelAnimationGroup(this);
    for (const QByteArray &property : {QByteArray("minimumWidth"), QByteArray("maximumWidth")}) {
        auto *animation = new QPropertyAnimation(sidebar, property, group);
        animation->setDuration(180);
        animation->setEasingCurve(QEasingCurve::InOutCubic);
        animation->setStartValue(sidebar->maximumWidth());
        animation->setEndValue(target);
        group->addAnimation(animation);
    }
    connect(group, &QParallelAnimationGroup::finished, this, [this, group, visible, sidebar] {
        if (_sidebar_animation_group == group)
            _sidebar_animation_group = nullptr;
        group->deleteLater();
        if (!visible)
            sidebar->hide();
    });
    _sidebar_animation_group = group;
    group->start();
}

void Browser::settings_sidebar()
{
    set_sidebar_visible(SettingsManager::get(SettingsKeys::SYSTEM_SIDEBAR, true).toBool(), false);
}

void Browser::reload_pages()
{
    for (WebView *view : web_views())
        view->load_page();
}

void Browser::close_conversations()
{
    for (WebView *view : web_views())
        view->close_conversation();
}

void Browser::apply_custom_css_all_pages()
{
    for (WebView *view : web_views())
        view->apply_custom_css();
}

void Browser::close_pages()
{
    for (int i = ui->pages->count() - 1; i >= 0; --i) {
        auto *view = qobject_cast<WebView *>(ui->pages->widget(i));
        if (!view)
            continue;
        view->shutdown();
        ui->pages->removeWidget(view);
        view->setParent(nullptr);
        view->deleteLater();
    }
    _last_active_webview = nullptr;
    for (PageButton *button : std::as_const(page_buttons)) {
        button->close();
        button->deleteLater();
    }
    page_buttons.clear();
}

void Browser::shutdown()
{
    if (_shutting_down)
        return;
    _shutting_down = true;
    close_pages();
    // The pages' states go with them; a later container starts afresh.
    AccountStates *states = AccountStates::instance();
    for (const QString &id : states->accounts())
        states->forget(id);
    // The busy check asks this container's pages.
    suspension->set_busy_check({});
}
