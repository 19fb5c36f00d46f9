#pragma once

// The application's main window: a stack with the account container or the
// settings panel, the menus and their shortcuts, and the window-level policy
// (close to the background or quit, show and hide from the tray, full screen,
// zoom, saved geometry, the clipboard image clean-up).

#include "gui/application/ApplicationWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

namespace Ui {
class MainWindow;
}
class AccountChooserDialog;
class Browser;
class LockScreen;
class QActionGroup;
class QTimer;
class Settings;
class WebView;

class MainWindow final : public QMainWindow, public ApplicationWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow *ui;
    Browser *browser = nullptr;
    // Shown in the accounts' place while the program is locked.
    LockScreen *lock_screen = nullptr;
    bool is_fullscreen = false;
    QPointer<Settings> app_settings;
    std::optional<qint64> _last_sanitized_key;
    // Activations in quick succession clean the clipboard once.
    QTimer *m_clipboard_timer = nullptr;
    QActionGroup *theme_action_group = nullptr;

    void load_settings();
    // Stores geometry and window state for the next start.
    void save_window_state();
    Browser *account_container() override { return browser; }
    void show_window() override;
    QWidget *widget() override { return this; }
    void show_settings() override;
    void quit() override { closeEvent(nullptr); }
    void focus_account(int page_index) override;
    // Without an event this is a quit command.
    void closeEvent(QCloseEvent *event) override;
    // Ends the program without asking anything (a logout cannot answer):
    // geometry and state stored, the close policy left out.
    void quit_now();
    // Asks before a quit ends a call; true when nothing is in a call or the
    // user chose to end it.
    bool confirm_ending_calls();
    // Out of the way but never lost: hidden when the tray icon can bring
    // the window back, minimized when there is no tray to hold it.
    void go_to_background();
    // Whether a quit was asked for; one asked while a modal box ran its own
    // loop is not seen by the main loop that starts afterwards.
    bool quit_requested() const { return m_quit_requested; }
    void open_settings();
    void close_settings();
    void open_about();
    void set_sidebar_visible(bool visible, bool animated = true, bool persist = true) override;
    // The menu bar as `system/menubar` says; done whenever it changes.
    void settings_menubar();
    void xdgOpenChat(const QString &link) override;
    void new_chat();
    void new_chat_by_phone();
    // The chooser of the account that opens a chat link, while it is open.
    QPointer<AccountChooserDialog> chat_account_chooser;
    void open_devtools();
    void refresh_theme_menu();
    void toggle_fullscreen();

protected:
    bool event(QEvent *event) override;

private:
    void connect_actions();
    // The Users menu: a new account, then one entry per account switched on.
    void update_user_menu();
    void _prepare_for_background(QCloseEvent *event);
    // A tray that goes away gives a hidden window back to the desktop.
    void follow_tray(bool available);
    // Hides every account and what shows their content (settings, the
    // developer tools, the chat link chooser) behind the lock screen and
    // switches off what would reach them; or brings it all back and opens
    // what waited for the unlock.
    void apply_lock(bool locked);
    void set_account_actions_enabled(bool enabled);
    // Deletes a closed settings panel once no loop begun after `loop_level`
    // (a dialog of one of its pages) is running any more.
    void release_settings(Settings *panel, int loop_level);
    // What shows over the window at the lock: menus, and dialogs whose loop
    // would otherwise go on under the lock screen.
    void close_popups_and_dialogs();
    // The shown account's view, or the no-active-account box and nothing.
    WebView *active_account_view();
    // Runs `open` on the account a chat link goes to: the shown one, or with
    // the chooser switched on and several accounts, the remembered one or the
    // one the user picks (after switching to it). Escape runs nothing.
    void with_chat_account(const std::function<void(WebView *)> &open);
    void zoom(std::optional<double> step);
    void sanitize_clipboard_image();

    bool m_quitting = false;
    // Hidden by the program (to the tray), not merely not yet shown.
    bool m_in_background = false;
    // What arrived while locked: the latest chat link and notification click.
    QString m_link_after_unlock;
    std::optional<int> m_account_after_unlock;
    // The actions the lock switched off, to be switched on again.
    QList<QPointer<QAction>> m_locked_actions;
    bool m_quit_requested = false;
    // The event loop level the settings panel was opened at.
    int m_settings_loop_level = 0;
    QList<QPointer<QAction>> m_user_actions;
};
