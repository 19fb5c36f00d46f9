#pragma once

// Keeps the application's icon in the system tray: the total unread count as
// a badge (the account states' total, as it may be shown), a click that shows
// or hides the window, and a small menu. What the icon and the menu ask for
// is announced; whichever window is shown answers.

#include "resources/TrayIcon.h"

#include <QHash>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class QAction;
class QMenu;

class SysTrayManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysTrayManager)

public:
    static SysTrayManager *instance();

    static void start();
    static void set_theme(TrayIcon::Type type);
    static void set_state(bool visible = true);

    QSystemTrayIcon &tray_icon() { return _tray; }
    // The count on the icon now (0: none shown).
    int shown_count() const { return m_shown_count; }
    // Whether the desktop has a tray the toolkit can show the icon in (GNOME
    // without an extension and some Wayland sessions have none).
    bool is_available() const { return m_available; }
    // The icon is in a tray now: a hidden window can come back through it.
    bool holds_window() const;
    // A menu entry: "show", "lock", "unlock", "settings", "donation" or "exit".
    QAction *action(const QString &name) const { return _actions.value(name); }

public slots:
    // Asks the toolkit again; announces a change.
    void check_availability();

signals:
    void show_requested();
    void settings_requested();
    void quit_requested();
    void availability_changed(bool available);

private:
    SysTrayManager();
    ~SysTrayManager() override;
    void _set_icon(TrayIcon::Type type);
    void connect_actions();
    // While locked the menu offers Unlock and Quit only.
    void follow_lock();
    // The name, and which accounts use a camera, microphone or screen.
    void refresh_tooltip();
    void watch_availability();

    int m_shown_count = 0;
    QSystemTrayIcon _tray;
    TrayIcon::Type current_icon = TrayIcon::Type::Default;
    QHash<QString, QAction *> _actions;
    QMenu *_trayMenu = nullptr;
    bool m_available = false;
    QTimer m_availability_poll;
};
