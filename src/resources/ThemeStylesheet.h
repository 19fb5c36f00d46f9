#pragma once

// The application-wide widget style sheet in a light and a dark variant: flat
// buttons and inputs with rounded corners and a green accent, plus the looks
// of a few named widgets of the settings dialog, the account sidebar, the
// Accounts page and the onboarding wizard.

#include <QHash>
#include <QString>

class ThemeStylesheet final
{
public:
    ThemeStylesheet() = delete;

    static const QHash<QString, QString> PUSHBUTTON;
    static const QHash<QString, QString> TOOLTIP;
    static const QHash<QString, QString> CHECKABLE_PUSHBUTTON;
    static const QHash<QString, QString> SIDEBAR;
    static const QHash<QString, QString> SIDEBAR_SETTINGS_BUTTONS;
    static const QHash<QString, QString> LABELS;
    static const QHash<QString, QString> SIDEBAR_BROWSER_BUTTONS;
    static const QHash<QString, QString> FRAMES;
    static const QHash<QString, QString> SPECIAL_BUTTONS;
    static const QHash<QString, QString> COMBOBOX;
    static const QHash<QString, QString> LINE_EDIT;
    static const QHash<QString, QString> MENU;
    static const QHash<QString, QString> TABLE;
    static const QHash<QString, QString> GROUP_BOX;
    static const QHash<QString, QString> CHECK_BOX;
    static const QHash<QString, QString> RADIO_BUTTON;

    // The pieces of "light" or "dark", one per line, tool tips last.
    static QString get_stylesheet(const QString &theme);
};
