#pragma once

// The button themes of the client-side title bar, by the names the settings
// store them under: glyphs, sizes and the colours of each button in the light
// and the dark theme.

#include <QString>
#include <QStringList>
#include <optional>

struct CSRButtonThemeDefinition
{
    QString minimize;
    QString maximize;
    QString close;
    int font_size;
    int font_weight;
    int button_width;
    int button_height;
    int border_radius;
    QString button_bg_light;
    QString button_bg_dark;
    QString button_hover_light;
    QString button_hover_dark;
    QString close_bg_light;
    QString close_bg_dark;
    QString close_hover_light;
    QString close_hover_dark;
};

class CSRButtonThemeProvider final
{
public:
    CSRButtonThemeProvider() = delete;

    enum class Theme { Default, Adwaita, Plasma, Ios, Windows };

    // The definition of `theme`; one without a definition gets the default's.
    static const CSRButtonThemeDefinition &get_theme(Theme theme);
    // The stored names, in the order the Appearance page lists them.
    static QStringList available_theme_names();
    static QString name(Theme theme);
    // The theme whose name is the trimmed, lower-cased text; nothing for
    // empty text or no match.
    static std::optional<Theme> parse_theme(const QString &text);
};
