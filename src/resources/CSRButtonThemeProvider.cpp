#include "resources/CSRButtonThemeProvider.h"

namespace {

const QList<QPair<CSRButtonThemeProvider::Theme, QString>> &names()
{
    static const QList<QPair<CSRButtonThemeProvider::Theme, QString>> TABLE = {
        {CSRButtonThemeProvider::Theme::Default, QStringLiteral("default")},
        {CSRButtonThemeProvider::Theme::Adwaita, QStringLiteral("adwaita")},
        {CSRButtonThemeProvider::Theme::Plasma, QStringLiteral("plasma")},
        {CSRButtonThemeProvider::Theme::Ios, QStringLiteral("ios")},
        {CSRButtonThemeProvider::Theme::Windows, QStringLiteral("windows")},
    };
    return TABLE;
}

struct ThemeEntry
{
    CSRButtonThemeProvider::Theme theme;
    CSRButtonThemeDefinition definition;
};

// Glyphs that every desktop font draws at title-bar sizes; the colours echo
// each desktop's own title-bar buttons.
const QList<ThemeEntry> &themes()
{
    using Theme = CSRButtonThemeProvider::Theme;
    static const QList<ThemeEntry> TABLE = {
        {Theme::Default,
         {QStringLiteral("\u2014"), QStringLiteral("\u25A1"), QStringLiteral("\u2715"), 14, 600, 36, 28, 6,
          QStringLiteral("#ffffff"), QStringLiteral("#3c4043"), QStringLiteral("#eef1f4"),
          QStringLiteral("#4a4d52"), QStringLiteral("#e6554f"), QStringLiteral("#d93025"),
          QStringLiteral("#d93025"), QStringLiteral("#ea4335")}},
        {Theme::Adwaita,
         {QStringLiteral("\u2013"), QStringLiteral("+"), QStringLiteral("\u00D7"), 14, 600, 28, 28, 14,
          QStringLiteral("#f0f0f0"), QStringLiteral("#3a3a3a"), QStringLiteral("#25D366"),
          QStringLiteral("#075E54"), QStringLiteral("#f0f0f0"), QStringLiteral("#3a3a3a"),
          QStringLiteral("#25D366"), QStringLiteral("#075E54")}},
        {Theme::Plasma,
         {QStringLiteral("\u2013"), QStringLiteral("\u25A3"), QStringLiteral("\u2716"), 13, 700, 32, 28, 8,
          QStringLiteral("#eef1f4"), QStringLiteral("#43474c"), QStringLiteral("#dfe3e8"),
          QStringLiteral("#51575d"), QStringLiteral("#e57373"), QStringLiteral("#c84c4c"),
          QStringLiteral("#d66565"), QStringLiteral("#d85c5c")}},
        {Theme::Ios,
         {QStringLiteral("\u2013"), QStringLiteral("+"), QStringLiteral("\u00D7"), 14, 600, 28, 28, 14,
          QStringLiteral("#f3bf4f"), QStringLiteral("#8f6e2f"), QStringLiteral("#e5b347"),
          QStringLiteral("#a98038"), QStringLiteral("#f06a5f"), QStringLiteral("#bd4f47"),
          QStringLiteral("#e56156"), QStringLiteral("#cf5a52")}},
        {Theme::Windows,
         {QStringLiteral("\u2014"), QStringLiteral("\u25A1"), QStringLiteral("\u2715"), 12, 700, 36, 28, 2,
          QStringLiteral("#f6f6f6"), QStringLiteral("#3a3a3a"), QStringLiteral("#eaeaea"),
          QStringLiteral("#4a4a4a"), QStringLiteral("#d13438"), QStringLiteral("#b32428"),
          QStringLiteral("#b91d22"), QStringLiteral("#cc3d42")}},
    };
    return TABLE;
}

} // namespace

const CSRButtonThemeDefinition &CSRButtonThemeProvider::get_theme(Theme theme)
{
    for (const ThemeEntry &entry : themes()) {
        if (entry.theme == theme)
            return entry.definition;
    }
    return themes().first().definition;
}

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
