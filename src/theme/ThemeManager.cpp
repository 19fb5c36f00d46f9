#include "theme/ThemeManager.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "theme/SystemThemeMonitor.h"

#include <QGuiApplication>
#include <utility>

using compat::ColorScheme;

const ThemeManager::PaletteColors ThemeManager::_LIGHT_PALETTE_COLORS
    = {"#f7f5f3", "#000000", "#f0f0f0", "#0066cc"};
const ThemeManager::PaletteColors ThemeManager::_DARK_PALETTE_COLORS
    = {"#1d1f1f", "#ffffff", "#3a3a3a", "#0099ff"};

QPointer<ThemeManager> ThemeManager::s_instance;

namespace {

ColorScheme reduced(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? ColorScheme::Dark : ColorScheme::Light;
}

} // namespace

QString ThemeManager::value(Type theme)
{
    switch (theme) {
    case Type::Light:
        return QStringLiteral("light");
    case Type::Dark:
        return QStringLiteral("dark");
    case Type::Auto:
        break;
    }
    return QStringLiteral("auto");
}

std::optional<ThemeManager::Type> ThemeManager::fromValue(const QString &text)
{
    for (const Type type : {Type::Auto, Type::Light, Type::Dark}) {
        if (value(type) == text)
            return type;
    }
    return std::nullopt;
}

ThemeManager *ThemeManager::instance()
{
    if (!s_instance)
        s_instance = new ThemeManager();
    return s_instance;
}

ThemeManager::StyleSheet &ThemeManager::style_sheet_hook()
{
    static StyleSheet apply;
    return apply;
}

void ThemeManager::set_style_sheet(StyleSheet apply)
{
    style_sheet_hook() = std::move(apply);
    if (s_instance && style_sheet_hook())
        style_sheet_hook()(s_instance->_current_color_scheme);
}

ThemeManager *ThemeManager::start()
{
    return instance();
}

void ThemeManager::stop()
{
    if (!s_instance)
        return;
    s_instance->_system_theme_monitor->setEnabled(false);
    s_instance->deleteLater();
    s_instance = nullptr;
}

ThemeManager::ThemeManager()
    : QObject(QCoreApplication::instance())
{
    _current_color_scheme = ColorScheme::Unknown;
    _last_emitted_theme_state.reset();
    _system_theme_monitor = new SystemThemeMonitor(this);
    _system_color_scheme = reduced(_system_theme_monitor->get_current_color_scheme());
    connect(_system_theme_monitor, &SystemThemeMonitor::color_scheme_changed, this,
            &ThemeManager::onSystemColorSchemeChanged);

    const QString stored = SettingsManager::get(SettingsKeys::SYSTEM_THEME, value(Type::Auto)).toString();
    std::optional<Type> theme = fromValue(stored);
    if (!theme) {
        // A value set by hand (for example from the command line) that names
        // no theme: follow the desktop and say so in the file.
        theme = Type::Auto;
        SettingsManager::set(SettingsKeys::SYSTEM_THEME, value(Type::Auto));
    }
    _current_theme = *theme;
    _system_theme_monitor->setEnabled(_current_theme == Type::Auto);
    applyColorScheme();
}

bool ThemeManager::set_theme(const QString &theme)
{
    const std::optional<Type> type = fromValue(theme);
    if (!type)
        return false;
    return set_theme(*type);
}

bool ThemeManager::set_theme(Type theme)
{
    ThemeManager *self = instance();
    if (theme == self->_current_theme)
        return true;
    SettingsManager::set(SettingsKeys::SYSTEM_THEME, value(theme));
    if (theme == Type::Auto)
        self->_system_color_scheme = reduced(self->_system_theme_monitor->get_current_color_scheme());
    self->_current_theme = theme;
    self->_system_theme_monitor->setEnabled(theme == Type::Auto);
    self->applyColorScheme();
    return true;
}

ThemeManager::Type ThemeManager::get_current_theme()
{
    return instance()->_current_theme;
}

ColorScheme ThemeManager::get_current_color_scheme()
{
    return instance()->_current_color_scheme;
}

void ThemeManager::onSystemColorSchemeChanged(ColorScheme scheme)
{
    const ColorScheme system = reduced(scheme);
    if (system == _system_color_scheme)
        return;
    _system_color_scheme = system;
    if (_current_theme == Type::Auto)
        applyColorScheme();
}

QPalette ThemeManager::buildPalette(const PaletteColors &colors)
{
    QPalette palette;
    const QColor window(QLatin1String(colors.window));
    const QColor text(QLatin1String(colors.text));
    const QColor base(QLatin1String(colors.base));
    const QColor highlight(QLatin1String(colors.highlight));
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, text);
    return palette;
}

void ThemeManager::applyColorScheme()
{
    switch (_current_theme) {
    case Type::Auto:
        _current_color_scheme = _system_color_scheme;
        break;
    case Type::Light:
        _current_color_scheme = ColorScheme::Light;
        break;
    case Type::Dark:
        _current_color_scheme = ColorScheme::Dark;
        break;
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const bool dark = _current_color_scheme == ColorScheme::Dark;
        QGuiApplication::setPalette(buildPalette(dark ? _DARK_PALETTE_COLORS : _LIGHT_PALETTE_COLORS));
    }
    if (style_sheet_hook())
        style_sheet_hook()(_current_color_scheme);
    const std::pair<Type, ColorScheme> state {_current_theme, _current_color_scheme};
    if (_last_emitted_theme_state != state) {
        _last_emitted_theme_state = state;
        emit theme_changed(_current_theme, _current_color_scheme);
    }
}
