#pragma once

// Puts the unread total on the program's launcher in the docks and task bars
// that follow the Unity launcher API (KDE Plasma's task manager, the Ubuntu
// dock, Dash to Dock): a broadcast Update signal on the session bus naming
// the desktop entry. It shows the account states' total as it may be shown
// (hidden while locked unless the user chose otherwise); zero hides the
// badge, and a quit clears it.

#include <QObject>
#include <QString>

class LauncherEntry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LauncherEntry)

public:
    static const QString APP_URI;
    static const QString INTERFACE;
    static const QString OBJECT_PATH;

    static LauncherEntry *instance();
    // Follows the total from now on and sends the count the launcher should
    // show.
    static void start();

    // Whether the count goes to the launcher (the Appearance page's switch).
    bool is_enabled() const;
    void set_enabled(bool enabled);
    // What the launcher was last told to show; 0 when the badge is hidden.
    int shown_count() const { return m_shown; }
    // Hides the badge: a dock keeps the last count of a program that quit.
    void clear();

private:
    LauncherEntry();
    void update();
    void send(int count);

    bool m_started = false;
    int m_shown = 0;
};
