#pragma once

// Turns the settings into the environment variables that the toolkit and its
// web engine read once, when they start: platform plug-in, scale, dictionary
// folder, rendering and the Chromium flags. Runs before the application
// object exists, which is why a change needs a restart.

#include <QString>
#include <QStringList>
#include <optional>

class SetupManager final
{
public:
    SetupManager() = delete;

    static inline const QString _qt_platform_xcb = QStringLiteral("xcb");

    // `arguments` are the raw command-line arguments ("--wayland" is looked
    // for among them).
    static void apply(const QStringList &arguments = QStringList());
    static void apply_qt_scale_factor_rounding_policy();
    static QStringList get_argv();
    // Empty when the platform is left to the toolkit.
    static QString get_qt_platform(const QStringList &arguments = QStringList());

    // Whether the program runs from a Flatpak (its files under "/app/").
    static bool is_flatpak();
    // Tests play Flatpak with this; nullopt goes back to the real answer.
    static void set_flatpak_for_testing(std::optional<bool> value);

    // The flag list of apply, without touching the environment. The user's
    // feature switches and the program's leave merged, one of each list.
    static QStringList chromium_flags(bool *software_rendering = nullptr);
    static QString scale_factor();
};
