/*
 * Builds the widget style sheet from sixteen pieces, each written once as a pattern with colour
 * roles in braces. During static initialisation piece() expands every pattern into a "light" and a
 * "dark" text, and get_stylesheet later picks one text per piece and joins them. The joining order
 * matters, since the later of two equally specific Qt style rules wins. Static initialisers in
 * other files must not rely on the pieces, as the order across files is not fixed.
 */
#include "resources/ThemeStylesheet.h"

#include <QStringList>

namespace {

// What each colour role is in the light and in the dark theme. The few
// pieces that only the dark theme has are roles too, empty in the light one.
struct Role
{
    QString light;
    QString dark;
};

const QHash<QString, Role> &roles()
{
    // Kept inside the function so that it is built on the first call, which comes from the static
    // initialisers further down. A role name may use only characters that is_role_character
    // accepts, or its placeholder would stay in the output as written.
    static const QHash<QString, Role> ROLES = {
        {QStringLiteral("control_background"), {QStringLiteral("#ffffff"), QStringLiteral("#242626")}},
        {QStringLiteral("text"), {QStringLiteral("#1d1f1f"), QStringLiteral("#E1E1E1")}},
        {QStringLiteral("control_border"), {QStringLiteral("#D0D4D8"), QStringLiteral("#242626")}},
        {QStringLiteral("control_hover_background"), {QStringLiteral("#f7f5f3"), QStringLiteral("#242626")}},
        {QStringLiteral("control_hover_border"), {QStringLiteral("#B0B6BB"), QStringLiteral("#6A6A6A")}},
        {QStringLiteral("control_pressed_background"),
         {QStringLiteral("#DDE2E6"), QStringLiteral("#192328")}},
        {QStringLiteral("control_pressed_border"), {QStringLiteral("#A0A6AB"), QStringLiteral("#242626")}},
        {QStringLiteral("text_pressed"), {QStringLiteral("#161E23"), QStringLiteral("#FFFFFF")}},
        {QStringLiteral("control_disabled_text"), {QStringLiteral("#A6AEB6"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("sidebar_background"), {QStringLiteral("#f7f5f3"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("sidebar_edge"), {QStringLiteral("#c0c1c4"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("menu_button_marker"), {QStringLiteral("#1daa61"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("menu_button_marker_hover"), {QStringLiteral("#1daa61"), QStringLiteral("#21c063")}},
        {QStringLiteral("menu_button_pressed_background"),
         {QStringLiteral("#eae9e7"), QStringLiteral("#242626")}},
        {QStringLiteral("text_strong"), {QStringLiteral("#1d1f1f"), QStringLiteral("#FFFFFF")}},
        {QStringLiteral("menu_label"), {QStringLiteral("#78797a"), QStringLiteral("#A6AEB6")}},
        {QStringLiteral("separator"),
         {QStringLiteral("rgba(192, 191, 188, 0.2)"), QStringLiteral("#626b70")}},
        {QStringLiteral("card_background"), {QStringLiteral("#ffffff"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("card_border"), {QStringLiteral("#D0D4D8"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("back_button_text"),
         {QStringLiteral("rgb(61, 56, 70)"), QStringLiteral("rgb(191, 191, 191)")}},
        {QStringLiteral("input_hover_border"), {QStringLiteral("#B0B6BB"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("input_focus_background"), {QStringLiteral("#FFFFFF"), QStringLiteral("#242626")}},
        {QStringLiteral("popup_background"), {QStringLiteral("#FFFFFF"), QStringLiteral("#2E2E2E")}},
        {QStringLiteral("popup_border"), {QStringLiteral("#D0D4D8"), QStringLiteral("#444444")}},
        {QStringLiteral("item_hover_background"), {QStringLiteral("#f7f5f3"), QStringLiteral("#444444")}},
        {QStringLiteral("item_pressed_background"), {QStringLiteral("#DDE2E6"), QStringLiteral("#666666")}},
        {QStringLiteral("field_background"), {QStringLiteral("#ffffff"), QStringLiteral("#333333")}},
        {QStringLiteral("border"), {QStringLiteral("#D0D4D8"), QStringLiteral("#555555")}},
        {QStringLiteral("text_disabled"), {QStringLiteral("#A6AEB6"), QStringLiteral("#777777")}},
        {QStringLiteral("indicator_background"), {QStringLiteral("#FFFFFF"), QStringLiteral("#333333")}},
        {QStringLiteral("indicator_unchecked_background"),
         {QStringLiteral("#ffffff"), QStringLiteral("#444444")}},
        {QStringLiteral("table_background"), {QStringLiteral("#ffffff"), QStringLiteral("#2E2E2E")}},
        {QStringLiteral("header_hover_background"), {QStringLiteral("#DDE2E6"), QStringLiteral("#555555")}},
        {QStringLiteral("header_hover_border"), {QStringLiteral("#B0B6BB"), QStringLiteral("#666666")}},
        {QStringLiteral("group_disabled_background"), {QStringLiteral("#f7f5f3"), QStringLiteral("#333333")}},
        {QStringLiteral("group_indicator_background"),
         {QStringLiteral("#FFFFFF"), QStringLiteral("#444444")}},
        {QStringLiteral("group_indicator_unchecked_background"),
         {QStringLiteral("#ffffff"), QStringLiteral("#2D3E44")}},
        {QStringLiteral("combo_pressed_background"), {QStringLiteral("#DDE2E6"), QStringLiteral("#1d1f1f")}},
        {QStringLiteral("action_button_pressed_background"),
         {QStringLiteral("rgba(225, 225, 225, 0.3)"), QStringLiteral("rgba(60, 60, 60, 0.3)")}},
        {QStringLiteral("tooltip_text"), {QStringLiteral("#000000"), QStringLiteral("#ffffff")}},
        {QStringLiteral("tooltip_border"), {QStringLiteral("#cccccc"), QStringLiteral("#aaaaaa")}},
        {QStringLiteral("sidebar_browser_buttons_dark_only"),
         {QString(), QStringLiteral("\n    background-color: #292a2a;")}},
        {QStringLiteral("combobox_dark_only"),
         {QString(),
          QStringLiteral("\nQComboBox QAbstractItemView {\n    background-color: #161e23;\n    "
                         "selection-background-color: #21c063;\n    padding: 6px 12px;\n    margin: 2px 0;\n "
                         "   border-radius: 4px;\n}")}},
    };
    return ROLES;
}

bool is_role_character(QChar c)
{
    // A line break is not among these, which is how piece() tells a rule's opening brace from a
    // placeholder.
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Both themes' text of one piece: every "{role}" filled in, each in one pass
// so that a filled colour is never read as a role. Scanned by hand: these run
// at start-up, and a regular expression there would load its engine (about
// 200 KiB) for nothing else.
QHash<QString, QString> piece(const QString &pattern)
{
    QHash<QString, QString> themes;
    for (const bool light : {true, false}) {
        QString text;
        qsizetype i = 0;
        while (i < pattern.size()) {
            qsizetype end = i + 1;
            // With {text} at i, end stops at i + 5 on the closing brace, mid takes the 4
            // characters between, and scanning resumes at i + 6. After "QPushButton {" a line
            // break follows, so end stays at i + 1 and the brace is copied as ordinary text.
            if (pattern.at(i) == u'{') {
                while (end < pattern.size() && is_role_character(pattern.at(end)))
                    ++end;
                // The size check comes before at(end), as an unclosed brace can run to the end of
                // the pattern, where at() would be out of range.
                if (end > i + 1 && end < pattern.size() && pattern.at(end) == u'}') {
                    // An unknown role yields a default Role with two empty strings, so a misspelt
                    // name drops out silently and leaves a property without a value.
                    const Role colours = roles().value(pattern.mid(i + 1, end - i - 1));
                    text += light ? colours.light : colours.dark;
                    i = end + 1;
                    continue;
                }
            }
            // An unclosed or empty pair of braces also lands here: only the opening brace is
            // copied, and the characters after it are scanned again.
            text += pattern.at(i);
            ++i;
        }
        themes.insert(light ? QStringLiteral("light") : QStringLiteral("dark"), text);
    }
    return themes;
}

} // namespace

// A pressed button is normally hovered too, and both rules weigh the same, so pressed has to
// follow hover to win.
const QHash<QString, QString> ThemeStylesheet::PUSHBUTTON = piece(QStringLiteral(R"qss(QPushButton {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: {control_background};
    color: {text};
    border: 1px solid {control_border};
}
QPushButton:hover {
    background-color: {control_hover_background};
    border: 1px solid {control_hover_border};
}
QPushButton:pressed {
    background-color: {control_pressed_background};
    border: 1px solid {control_pressed_border};
    color: {text_pressed};
}
QPushButton:disabled {
    background-color: {control_hover_background};
    color: {control_disabled_text};
    border: 1px solid {control_border};
})qss"));

// No roles here, so both themes get the same text. It must come after PUSHBUTTON: a checked button
// that is pressed matches QPushButton:pressed and QPushButton:checked with equal weight, and its
// white text holds only because checked comes later.
const QHash<QString, QString> ThemeStylesheet::CHECKABLE_PUSHBUTTON
    = piece(QStringLiteral(R"qss(QPushButton:checked {
    background-color: #21c063;
    color: #FFFFFF;
    border: 1px solid #6C6C70;
}
QPushButton:checked:hover {
    background-color: #6C6C70;
    border: 1px solid #4A4A4F;
}
QPushButton:checked:pressed {
    background-color: #4A4A4F;
    border: 1px solid #38383C;
})qss"));

// Matches only a widget whose object name is sidebar. The dark edge colour equals the dark
// background, #1d1f1f, so the dividing line shows in the light theme alone.
const QHash<QString, QString> ThemeStylesheet::SIDEBAR = piece(QStringLiteral(R"qss(QWidget#sidebar {
    padding: 10px;
    background-color: {sidebar_background};
    border-right: 1px solid {sidebar_edge};
})qss"));

// The object name in the selector outweighs the plain QPushButton rules. Within the first rule
// border-left has to follow "border: none", which would otherwise erase it. In the dark theme the
// marker has the sidebar's own #1d1f1f and becomes visible on hover, as a 4px bar in #21c063.
const QHash<QString, QString> ThemeStylesheet::SIDEBAR_SETTINGS_BUTTONS
    = piece(QStringLiteral(R"qss(QWidget#menu_layout QPushButton {
    border: none;
    padding: 10px 15px;
    text-align: left;
    font-size: 14px;
    border-radius: 4px;
    background-color: {sidebar_background};
    color: {text};
    border-left: 3px solid {menu_button_marker};
}
QWidget#menu_layout QPushButton:hover {
    background-color: {sidebar_background};
    border-left: 4px solid {menu_button_marker_hover};
}
QWidget#menu_layout QPushButton:pressed {
    background-color: {menu_button_pressed_background};
    color: {text_strong};
}
QWidget#menu_layout QPushButton:disabled {
    border-left: 4px solid #21c063;
    background-color: {menu_button_pressed_background};
})qss"));

// The word role in the second selector is a dynamic property of the label, unrelated to the Role
// table. Qt evaluates such selectors when it polishes the widget, so changing the property later
// needs a new polish to show.
const QHash<QString, QString> ThemeStylesheet::LABELS = piece(QStringLiteral(R"qss(QLabel {
    font-size: 14px;
    background-color: transparent;
    padding: 2px 0;
    color: {text};
}
QLabel[role="highlight"] {
    color: #21c063;
}
QLabel:disabled {
    color: #A6AEB6;
}
QWidget#menu_layout QLabel {
    padding: 2px 0;
    margin-top: 8px;
    color: {menu_label};
}
QLabel#label_flatpak_info {
    font-size: 12px;
    color: {text};
})qss"));

// The dark-only role follows the semicolon directly and its text starts with a line break, so the
// light sheet gets no extra line while the dark one gains a hover background. qproperty-flat sets
// the button's flat property from the style sheet.
const QHash<QString, QString> ThemeStylesheet::SIDEBAR_BROWSER_BUTTONS
    = piece(QStringLiteral(R"qss(QWidget#settings_buttons_layout QPushButton {
    border: none;
    border-radius: none;
    qproperty-flat: true;
    background-color: {sidebar_background};
}
QWidget#settings_buttons_layout QPushButton:hover {
    border-radius: 2px;
    border-left: 3px solid #1daa61;{sidebar_browser_buttons_dark_only}
}
QWidget#settings_buttons_layout QPushButton:pressed {
    border-radius: 2px;
    height: 30px;
    border-left: 3px solid #1daa61;
    background-color: {action_button_pressed_background};
})qss"));

// frameShape is compared by its number: 4 is QFrame::HLine and 5 is QFrame::VLine. Clearing the
// border first and then drawing one edge turns such frames into thin separators, so the order
// inside the rule matters.
const QHash<QString, QString> ThemeStylesheet::FRAMES = piece(QStringLiteral(R"qss(QFrame[frameShape="4"] {
    border: none;
    border-bottom: 1px solid {separator};
}
QFrame[frameShape="5"] {
    border: none;
    border-left: 1px solid {separator};
}
#frame_accounts #frame_carduser {
    border-radius: 6px;
    padding: 10px;
    background-color: {card_background};
    border: 1px solid {card_border};
}
QFrame#OnboardingCard {
    border-radius: 6px;
    padding: 10px;
    background-color: {card_background};
    border: 1px solid {card_border};
})qss"));

// Selected by object name alone, so these outweigh type rules such as QPushButton:pressed, and the
// text colour holds in that state too. The hover colours are the same in both themes: blue for
// back, red for quit.
const QHash<QString, QString> ThemeStylesheet::SPECIAL_BUTTONS = piece(QStringLiteral(R"qss(#btn_back {
    text-align: left;
    color: {back_button_text};
}
#btn_back:hover {
    color: rgb(98, 160, 234);
}
#btn_quit {
    text-align: left;
    color: {back_button_text};
}
#btn_quit:hover {
    color: rgb(224, 27, 36);
})qss"));

// "combobox-popup: 0" makes Qt open a scrolling list instead of a menu-like popup. The last
// placeholder stands outside any rule because in the dark theme it expands to a complete rule for
// the popup's item view, and in the light theme to nothing.
const QHash<QString, QString> ThemeStylesheet::COMBOBOX = piece(QStringLiteral(R"qss(QComboBox {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    combobox-popup: 0;
    background-color: {card_background};
    color: {text};
    border: 1px solid {card_border};
}
QComboBox:hover {
    background-color: {control_hover_background};
    border: 1px solid {input_hover_border};
}
QComboBox:pressed {
    border: 1px solid #A0A6AB;
    background-color: {combo_pressed_background};
}
QComboBox:disabled {
    color: #A6AEB6;
    background-color: {sidebar_background};
    border: 1px solid {card_border};
}
QComboBox::drop-down {
    border: none;
    background-color: transparent;
    width: 30px;
}
QComboBox::down-arrow {
    width: 12px;
    height: 12px;
}{combobox_dark_only})qss"));

// Focus follows hover, so a focused field keeps its green border while the pointer is over it;
// disabled comes last for the same reason.
const QHash<QString, QString> ThemeStylesheet::LINE_EDIT = piece(QStringLiteral(R"qss(QLineEdit {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: {card_background};
    color: {text};
    border: 1px solid {card_border};
}
QLineEdit:hover {
    background-color: {control_hover_background};
    border: 1px solid {input_hover_border};
}
QLineEdit:focus {
    border: 1px solid #21c063;
    outline: none;
    background-color: {input_focus_background};
}
QLineEdit:disabled {
    color: #A6AEB6;
    background-color: {sidebar_background};
    border: 1px solid {card_border};
})qss"));

// Selected means the highlighted entry, and pressed has to come after it, since a pressed entry is
// normally selected as well. The indicator's first rule sets size and shape, and the checked and
// unchecked rules then replace its colours.
const QHash<QString, QString> ThemeStylesheet::MENU = piece(QStringLiteral(R"qss(QMenu {
    border-radius: 6px;
    padding: 5px;
    font-size: 14px;
    background-color: {popup_background};
    border: 1px solid {popup_border};
    color: {text_strong};
}
QMenu::item {
    background-color: transparent;
    padding: 6px 12px;
    margin: 2px 0;
    border-radius: 4px;
}
QMenu::item:selected {
    background-color: {item_hover_background};
    color: {text_strong};
}
QMenu::item:pressed {
    background-color: {item_pressed_background};
    color: {text_pressed};
}
QMenu:disabled {
    background-color: {field_background};
    border: 1px solid {border};
    color: {text_disabled};
}
QMenu::item:disabled {
    background-color: transparent;
    color: {text_disabled};
}
QMenu::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid {border};
    background-color: {indicator_background};
}
QMenu::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QMenu::indicator:unchecked {
    background-color: {indicator_unchecked_background};
    border: 2px solid {border};
}
QMenu::right-arrow {
    padding-left: 8px;
})qss"));

// The scroll bar rules name no table, so they apply to each vertical QScrollBar the sheet reaches,
// not only to those in tables. Selected cells stay green though the plain item rule comes later,
// because the extra state makes their rule more specific.
const QHash<QString, QString> ThemeStylesheet::TABLE = piece(QStringLiteral(R"qss(QTableWidget {
    font-size: 14px;
    border-radius: 6px;
    background-color: {table_background};
    color: {text};
    border: 1px solid {popup_border};
    gridline-color: {border};
}
QHeaderView::section {
    padding: 5px;
    background-color: {item_hover_background};
    color: {text};
    border: 1px solid {border};
}
QHeaderView::section:hover {
    background-color: {header_hover_background};
    border: 1px solid {header_hover_border};
}
QTableWidget::item:selected {
    background-color: #21c063;
    color: #FFFFFF;
}
QTableWidget::item {
    background-color: {indicator_background};
}
QTableWidget::item:nth-child(even) {
    background-color: {item_hover_background};
}
QScrollBar:vertical {
    width: 10px;
    margin: 0px 0px 0px 0px;
    border: none;
    background: {item_hover_background};
}
QScrollBar::handle:vertical {
    min-height: 20px;
    border-radius: 4px;
    background: {header_hover_border};
}
QScrollBar::handle:vertical:hover {
    background: #21c063;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    background: none;
    border: none;
}
QTableWidget::item:disabled {
    background-color: {item_hover_background};
    color: {text_disabled};
})qss"));

// The title is positioned in the margin, so the 20px top margin is the space that keeps it above
// the frame; shrinking it would push the title onto the box. The indicator has roles of its own:
// unchecked, it is #2D3E44 in the dark theme, where the other indicators use #444444.
const QHash<QString, QString> ThemeStylesheet::GROUP_BOX = piece(QStringLiteral(R"qss(QGroupBox {
    border-radius: 6px;
    margin-top: 20px;
    padding: 10px;
    background-color: {control_background};
    color: {text};
    border: 1px solid {popup_border};
}
QGroupBox::title {
    background-color: transparent;
    subcontrol-origin: margin;
    subcontrol-position: top left;
    padding: 0 5px;
    font-size: 14px;
    color: {text};
}
QGroupBox:disabled {
    background-color: {group_disabled_background};
    color: {text_disabled};
    border: 1px solid {border};
}
QGroupBox:disabled::title {
    color: {text_disabled};
}
QGroupBox:checked::title {
    color: #21c063;
}
QGroupBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid {border};
    background-color: {group_indicator_background};
}
QGroupBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QGroupBox::indicator:unchecked {
    background-color: {group_indicator_unchecked_background};
    border: 2px solid {border};
})qss"));

// Width and height cover the indicator's content only: 10px plus a 2px border on both sides makes
// 14px. Both states draw a border of the same width, so toggling does not shift the label.
const QHash<QString, QString> ThemeStylesheet::CHECK_BOX = piece(QStringLiteral(R"qss(QCheckBox {
    font-size: 14px;
    padding: 5px 0;
    color: {text};
}
QCheckBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid {border};
    background-color: {indicator_background};
}
QCheckBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QCheckBox::indicator:unchecked {
    background-color: {indicator_unchecked_background};
    border: 2px solid {border};
}
QCheckBox:hover {
    color: #21c063;
}
QCheckBox:disabled {
    color: {text_disabled};
})qss"));

// With the same 14px indicator as the check box, a radius of 6px comes close to the 7px of a full
// circle. The disabled rule stands last with the same weight as the checked rule, so a disabled
// button loses the green fill even when checked.
const QHash<QString, QString> ThemeStylesheet::RADIO_BUTTON = piece(QStringLiteral(R"qss(QRadioButton {
    font-size: 14px;
    padding: 5px 0;
    color: {text};
}
QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border-radius: 6px;
    border: 2px solid {border};
    background-color: {indicator_background};
}
QRadioButton::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QRadioButton::indicator:unchecked {
    background-color: {indicator_unchecked_background};
    border: 2px solid {border};
}
QRadioButton:disabled {
    color: {text_disabled};
}
QRadioButton::indicator:disabled {
    background-color: {item_hover_background};
    border: 2px solid {border};
})qss"));

const QHash<QString, QString> ThemeStylesheet::TOOLTIP = piece(QStringLiteral(R"qss(QToolTip {
    border-radius: 4px;
    padding: 4px;
    font-size: 12px;
    background-color: {field_background};
    color: {tooltip_text};
    border: 1px solid {tooltip_border};
})qss"));

QString ThemeStylesheet::get_stylesheet(const QString &theme)
{
    const QList<const QHash<QString, QString> *> pieces = {
        &PUSHBUTTON,   &CHECKABLE_PUSHBUTTON,
        &SIDEBAR,      &SIDEBAR_SETTINGS_BUTTONS,
        &LABELS,       &SIDEBAR_BROWSER_BUTTONS,
        &FRAMES,       &SPECIAL_BUTTONS,
        &COMBOBOX,     &LINE_EDIT,
        &MENU,         &TABLE,
        &GROUP_BOX,    &CHECK_BOX,
        &RADIO_BUTTON, &TOOLTIP,
    };
    QStringList parts;
    // The loop variable hides the function piece() here. A theme other than "light" or "dark"
    // gives an empty string for each piece, so the result is 15 line breaks between 16 empty parts
    // rather than an error.
    for (const auto *piece : pieces)
        parts << piece->value(theme);
    return parts.join(u'\n');
}
