#pragma once

// Decides when the first-run wizard is due (first start, a new version of the
// wizard, a move into or out of Flatpak), runs it and records its completion.
// Also the sandbox help box of the account sidebar's Flatpak button.

#include <QString>

class QWidget;

class OnboardingDialog final
{
public:
    OnboardingDialog() = delete;

    static constexpr int VERSION = 2;

    // "flatpak" or "local".
    static QString _current_environment();
    static bool should_show();
    // Runs the wizard over `parent` when it is due; stores the choices on Finish.
    static void run(QWidget *parent);
    static void _mark_as_completed();
    // The Flatseal page, or its address on the clipboard when nothing opens it.
    static void _open_flatseal_with_fallback();
    static void show_flatpak_permissions_dialog(QWidget *parent);
};
