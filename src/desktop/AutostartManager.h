#pragma once

// Registers the program to start hidden with the user's session, or removes
// that registration: the Windows registry, the desktop portal inside Flatpak,
// or an autostart desktop entry elsewhere, as the start-with-the-system
// setting says. Failures are printed, never raised.

#include <QString>

class AutostartManager final
{
public:
    AutostartManager() = delete;

    static QString CONFIG_PATH();
    static bool IS_FLATPAK();
    static const QString DESKTOP_ENTRY;

    static void create_desktop_file(bool enable);
    // From now on each change of the setting registers or removes; the
    // pages that offer the choice only store it.
    static void follow_setting();

    // The three ways, for the one chosen above.
    static void write_desktop_entry(bool enable);
    static void request_portal_background(bool enable);
    static void set_windows_run_value(bool enable);
};
