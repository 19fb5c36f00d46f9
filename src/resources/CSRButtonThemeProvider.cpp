#include "resources/CSRButtonThemeProvider.h"

namespace {

const QList<QPair<CSRButtonThemeProvider::Theme, QString>> &names()
{
    static const QList<QPair<CSRButtonThemeProvider::Theme, QString>> table = {
        {CSRButtonThemeProvider::Theme::Default, QStringLiteral("default")},
        {CSRButtonThemeProvider::Theme::Adwaita, QStringLiteral("adwaita")},
        {CSRButtonThemeProvider::Theme::Plasma, QStringLiteral("plasma")},
        {CSRButtonThemeProvider::Theme::Ios, QStringLiteral("ios")},
        {CSRButtonThemeProvider::Theme::Windows, QStringLiteral("windows")},
    };
    return table;
}

} // namespace

QStringList CSRButtonThemeProvider::available_theme_names()
{
    QStringList list;
    for (const auto &[theme, text] : names())
        list << text;
    return list;
}

QString CSRButtonThemeProvider::name(Theme theme)
{
    for (const auto &[known, text] : names()) {
        if (known == theme)
            return text;
    }
    return names().first().second;
}

std::optional<CSRButtonThemeProvider::Theme> CSRButtonThemeProvider::parse_theme(const QString &text)
{
    const QString wanted = text.trimmed().toLower();
    for (const auto &[theme, known] : names()) {
        if (known == wanted)
            return theme;
    }
    return std::nullopt;
}
