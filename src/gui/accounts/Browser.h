#pragma once

// The account container: a sidebar with one button per account and the
// action buttons, and a stack with one web view per account plus a grid of
// all accounts. It loads the accounts, switches between them, follows what
// the accounts service announces and carries out the idle suspension's
// decisions on the pages; each account's live state is the account states'.

#include "accounts/Accounts.h"
#include "models/User.h"
#include "theme/ThemeManager.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace Ui {
class Browser;
}
class AccountGrid;
class IdleSuspension;
class PageButton;
class QAction;
class QMenu;
class QParallelAnimationGroup;
class QPushButton;
class WebView;

class Browser final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Browser)

public:
    explicit Browser(QWidget *parent = nullptr);
    ~Browser() override;

    Ui::Browser *ui;
    int page_count = 0;
    QMap<int, PageButton *> page_buttons;
    int _sidebar_expanded_width = 50;
    QPointer<QParallelAnimationGroup> _sidebar_animation_group;
    QPointer<WebView> _last_active_webview;
    bool _shutting_down = false;
    // The grid view, a page of the stack.
    AccountGrid *grid = nullptr;
    QPushButton *btn_grid_view = nullptr;
    QPushButton *btn_flatpak_help = nullptr;
    // Puts idle accounts to sleep and wakes them to check their counts (the
    // account states'); the container carries out what it decides.
    IdleSuspension *suspension = nullptr;
    // Accounts whose page has not finished its first load yet.
    QSet<QString> m_awaiting_first_load;

    // A new account through the accounts service, whose announcement adds
    // its page; a box when the limit is reached.
    void add_new_user();
    void disable_page(const UserPtr &user);
    void delete_page(const UserPtr &user);
    void update_icons_page_button(const UserPtr &user);
    void switch_to_page(WebView *page, PageButton *button);
    WebView *current_webview() const;
    void show_grid_view();
    void set_sidebar_visible(bool visible, bool animated = true);
    void settings_sidebar();
    void reload_pages();
    void close_conversations();
    void apply_custom_css_all_pages();
    void close_pages();
    void shutdown();

    // The views in stack order, without the grid page.
    QList<WebView *> web_views() const;
    WebView *view_for(const UserPtr &user) const;
    WebView *view_for(const QString &accountId) const;
    PageButton *button_for(const UserPtr &user) const;

signals:
    // An account's page was added, removed, switched on or off, renamed or
    // given a new icon: the window's account menu follows.
    void pages_changed();
    // The sidebar's action buttons, answered by the window.
    void new_chat_requested();
    void new_chat_by_phone_requested();
    void settings_requested();

public slots:
    // Recolours the action buttons' icons for the scheme in force.
    void _update_buttons(ThemeManager::Type theme, compat::ColorScheme scheme);

private:
    void _add_page(const UserPtr &user);
    void _select_default_page();
    void _account_changed(const UserPtr &user, Accounts::Change what);
    void _handle_page_button_click(WebView *page, PageButton *button);
    void _set_up_suspension();
    void _suspend_account(const QString &accountId);
    QPushButton *make_action_button(const QString &toolTip);

    QPointer<QMenu> m_button_menu;
};
