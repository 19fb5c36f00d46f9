#pragma once

// The button themes of the client-side title bar, by the names the settings
// store them under.

#include <QStringList>
#include <optional>

class CSRButtonThemeProvider final
{
public:
    CSRButtonThemeProvider() = delete;

    enum class Theme { Default, Adwaita, Plasma, Ios, Windows };

    // The stored names, in the order the Appearance page lists them.
    static QStringList available_theme_names();
    static QString name(Theme theme);
    // The theme whose name is the trimmed, lower-cased text; nothing for
    // empty text or no match.
    static std::optional<Theme> parse_theme(const QString &text);
};
