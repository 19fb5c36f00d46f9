#pragma once

// Draws the tray picture: the full-colour logo or a one-colour glyph in white
// or dark violet-grey, with the unread badge of the account icons.

#include <QIcon>
#include <QString>

class TrayIcon final
{
public:
    // Values are the texts stored under system/tray_theme.
    enum class Type { Default, SLight, SDark };

    TrayIcon() = delete;

    static const QString _SYMBOLIC;

    static QString value(Type type);
    // The look stored as `text`; an unknown text is the default look.
    static Type fromValue(const QString &text);
    static QString svg_for(Type type, int count);
    static QIcon getIcon(Type type = Type::Default, int count = 0);
};
