#pragma once

// The small one-colour icons of the sidebar's action buttons, drawn from
// built-in SVG templates in the colour of the light or the dark theme.

#include <QHash>
#include <QIcon>
#include <QString>
#include <stdexcept>

class SystemIcon final
{
public:
    enum class Type { Light, Dark };

    // Raised for an icon name that has no template; the text names it.
    class UnknownIcon : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    SystemIcon() = delete;

    static const QHash<QString, QString> SVG_ICONS;

    static QString fill_color(Type theme);
    // Throws UnknownIcon ("Ícone '<name>' não encontrado.") for a name outside
    // SVG_ICONS.
    static QIcon get_icon(const QString &icon_name, Type theme = Type::Light);
};
