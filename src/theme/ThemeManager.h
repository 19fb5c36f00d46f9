#pragma once

// Knows the user's theme choice (follow the desktop, light or dark), works out
// the colour scheme in force, gives the application the matching palette and
// (through the window layer) style sheet, and announces every change.

#include "compat/ColorScheme.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <functional>
#include <optional>

class SystemThemeMonitor;

class ThemeManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeManager)

public:
    enum class Type { Auto, Light, Dark };
    Q_ENUM(Type)

    struct PaletteColors
    {
        const char *window;
        const char *text;
        const char *base;
        const char *highlight;
    };
    static const PaletteColors _LIGHT_PALETTE_COLORS;
    static const PaletteColors _DARK_PALETTE_COLORS;

    static ThemeManager *instance();
    static ThemeManager *start();
    static void stop();
    // False, and nothing changes, for a text that names no theme.
    static bool set_theme(Type theme);
    static bool set_theme(const QString &theme);
    static Type get_current_theme();
    static compat::ColorScheme get_current_color_scheme();

    static QString value(Type theme);
    static std::optional<Type> fromValue(const QString &text);
    static QPalette buildPalette(const PaletteColors &colors);
    // Gives the widgets the scheme's style sheet (the window layer sets it,
    // as the sheet is the widgets'); called at once while the manager runs,
    // then at every change of the scheme, after the palette and before the
    // change is announced.
    using StyleSheet = std::function<void(compat::ColorScheme scheme)>;
    static void set_style_sheet(StyleSheet apply);

    SystemThemeMonitor *monitor() const { return _system_theme_monitor; }

signals:
    void theme_changed(ThemeManager::Type theme, compat::ColorScheme scheme);

private:
    ThemeManager();
    static StyleSheet &style_sheet_hook();
    void onSystemColorSchemeChanged(compat::ColorScheme scheme);
    void applyColorScheme();

    static QPointer<ThemeManager> s_instance;

    Type _current_theme = Type::Auto;
    compat::ColorScheme _current_color_scheme = compat::ColorScheme::Unknown;
    compat::ColorScheme _system_color_scheme = compat::ColorScheme::Light;
    std::optional<std::pair<Type, compat::ColorScheme>> _last_emitted_theme_state;
    SystemThemeMonitor *_system_theme_monitor = nullptr;
};
