#include "resources/ThemeStylesheet.h"

#include <QStringList>

const QHash<QString, QString> ThemeStylesheet::PUSHBUTTON = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QPushButton {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: #ffffff;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
}
QPushButton:hover {
    background-color: #f7f5f3;
    border: 1px solid #B0B6BB;
}
QPushButton:pressed {
    background-color: #DDE2E6;
    border: 1px solid #A0A6AB;
    color: #161E23;
}
QPushButton:disabled {
    background-color: #f7f5f3;
    color: #A6AEB6;
    border: 1px solid #D0D4D8;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QPushButton {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: #242626;
    color: #E1E1E1;
    border: 1px solid #242626;
}
QPushButton:hover {
    background-color: #242626;
    border: 1px solid #6A6A6A;
}
QPushButton:pressed {
    background-color: #192328;
    border: 1px solid #242626;
    color: #FFFFFF;
}
QPushButton:disabled {
    background-color: #242626;
    color: #1d1f1f;
    border: 1px solid #242626;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::CHECKABLE_PUSHBUTTON = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QPushButton:checked {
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
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QPushButton:checked {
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
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::SIDEBAR = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QWidget#sidebar {
    padding: 10px;
    background-color: #f7f5f3;
    border-right: 1px solid #c0c1c4;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QWidget#sidebar {
    padding: 10px;
    background-color: #1d1f1f;
    border-right: 1px solid #1d1f1f;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::SIDEBAR_SETTINGS_BUTTONS = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QWidget#menu_layout QPushButton {
    border: none;
    padding: 10px 15px;
    text-align: left;
    font-size: 14px;
    border-radius: 4px;
    background-color: #f7f5f3;
    color: #1d1f1f;
    border-left: 3px solid #1daa61;
}
QWidget#menu_layout QPushButton:hover {
    background-color: #f7f5f3;
    border-left: 4px solid #1daa61;
}
QWidget#menu_layout QPushButton:pressed {
    background-color: #eae9e7;
    color: #1d1f1f;
}
QWidget#menu_layout QPushButton:disabled {
    border-left: 4px solid #21c063;
    background-color: #eae9e7;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QWidget#menu_layout QPushButton {
    border: none;
    padding: 10px 15px;
    text-align: left;
    font-size: 14px;
    border-radius: 4px;
    background-color: #1d1f1f;
    color: #E1E1E1;
    border-left: 3px solid #1d1f1f;
}
QWidget#menu_layout QPushButton:hover {
    background-color: #1d1f1f;
    border-left: 4px solid #21c063;
}
QWidget#menu_layout QPushButton:pressed {
    background-color: #242626;
    color: #FFFFFF;
}
QWidget#menu_layout QPushButton:disabled {
    border-left: 4px solid #21c063;
    background-color: #242626;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::LABELS = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QLabel {
    font-size: 14px;
    background-color: transparent;
    padding: 2px 0;
    color: #1d1f1f;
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
    color: #78797a;
}
QLabel#label_flatpak_info {
    font-size: 12px;
    color: #1d1f1f;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QLabel {
    font-size: 14px;
    background-color: transparent;
    padding: 2px 0;
    color: #E1E1E1;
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
    color: #A6AEB6;
}
QLabel#label_flatpak_info {
    font-size: 12px;
    color: #E1E1E1;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::SIDEBAR_BROWSER_BUTTONS = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QWidget#settings_buttons_layout QPushButton {
    border: none;
    border-radius: none;
    qproperty-flat: true;
    background-color: #f7f5f3;
}
QWidget#settings_buttons_layout QPushButton:hover {
    border-radius: 2px;
    border-left: 3px solid #1daa61;
}
QWidget#settings_buttons_layout QPushButton:pressed {
    border-radius: 2px;
    height: 30px;
    border-left: 3px solid #1daa61;
    background-color: rgba(225, 225, 225, 0.3);
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QWidget#settings_buttons_layout QPushButton {
    border: none;
    border-radius: none;
    qproperty-flat: true;
    background-color: #1d1f1f;
}
QWidget#settings_buttons_layout QPushButton:hover {
    border-radius: 2px;
    border-left: 3px solid #1daa61;
    background-color: #292a2a;
}
QWidget#settings_buttons_layout QPushButton:pressed {
    border-radius: 2px;
    height: 30px;
    border-left: 3px solid #1daa61;
    background-color: rgba(60, 60, 60, 0.3);
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::FRAMES = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QFrame[frameShape="4"] {
    border: none;
    border-bottom: 1px solid rgba(192, 191, 188, 0.2);
}
QFrame[frameShape="5"] {
    border: none;
    border-left: 1px solid rgba(192, 191, 188, 0.2);
}
#frame_accounts #frame_carduser {
    border-radius: 6px;
    padding: 10px;
    background-color: #ffffff;
    border: 1px solid #D0D4D8;
}
QFrame#OnboardingCard {
    border-radius: 6px;
    padding: 10px;
    background-color: #ffffff;
    border: 1px solid #D0D4D8;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QFrame[frameShape="4"] {
    border: none;
    border-bottom: 1px solid #626b70;
}
QFrame[frameShape="5"] {
    border: none;
    border-left: 1px solid #626b70;
}
#frame_accounts #frame_carduser {
    border-radius: 6px;
    padding: 10px;
    background-color: #1d1f1f;
    border: 1px solid #1d1f1f;
}
QFrame#OnboardingCard {
    border-radius: 6px;
    padding: 10px;
    background-color: #1d1f1f;
    border: 1px solid #1d1f1f;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::SPECIAL_BUTTONS = {
    {QStringLiteral("light"), QStringLiteral(R"qss(#btn_back {
    text-align: left;
    color: rgb(61, 56, 70);
}
#btn_back:hover {
    color: rgb(98, 160, 234);
}
#btn_quit {
    text-align: left;
    color: rgb(61, 56, 70);
}
#btn_quit:hover {
    color: rgb(224, 27, 36);
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(#btn_back {
    text-align: left;
    color: rgb(191, 191, 191);
}
#btn_back:hover {
    color: rgb(98, 160, 234);
}
#btn_quit {
    text-align: left;
    color: rgb(191, 191, 191);
}
#btn_quit:hover {
    color: rgb(224, 27, 36);
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::COMBOBOX = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QComboBox {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    combobox-popup: 0;
    background-color: #ffffff;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
}
QComboBox:hover {
    background-color: #f7f5f3;
    border: 1px solid #B0B6BB;
}
QComboBox:pressed {
    border: 1px solid #A0A6AB;
    background-color: #DDE2E6;
}
QComboBox:disabled {
    color: #A6AEB6;
    background-color: #f7f5f3;
    border: 1px solid #D0D4D8;
}
QComboBox::drop-down {
    border: none;
    background-color: transparent;
    width: 30px;
}
QComboBox::down-arrow {
    width: 12px;
    height: 12px;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QComboBox {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    combobox-popup: 0;
    background-color: #1d1f1f;
    color: #E1E1E1;
    border: 1px solid #1d1f1f;
}
QComboBox:hover {
    background-color: #242626;
    border: 1px solid #1d1f1f;
}
QComboBox:pressed {
    border: 1px solid #A0A6AB;
    background-color: #1d1f1f;
}
QComboBox:disabled {
    color: #A6AEB6;
    background-color: #1d1f1f;
    border: 1px solid #1d1f1f;
}
QComboBox::drop-down {
    border: none;
    background-color: transparent;
    width: 30px;
}
QComboBox::down-arrow {
    width: 12px;
    height: 12px;
}
QComboBox QAbstractItemView {
    background-color: #161e23;
    selection-background-color: #21c063;
    padding: 6px 12px;
    margin: 2px 0;
    border-radius: 4px;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::LINE_EDIT = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QLineEdit {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: #ffffff;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
}
QLineEdit:hover {
    background-color: #f7f5f3;
    border: 1px solid #B0B6BB;
}
QLineEdit:focus {
    border: 1px solid #21c063;
    outline: none;
    background-color: #FFFFFF;
}
QLineEdit:disabled {
    color: #A6AEB6;
    background-color: #f7f5f3;
    border: 1px solid #D0D4D8;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QLineEdit {
    padding: 5px 10px;
    font-size: 14px;
    border-radius: 6px;
    background-color: #1d1f1f;
    color: #E1E1E1;
    border: 1px solid #1d1f1f;
}
QLineEdit:hover {
    background-color: #242626;
    border: 1px solid #1d1f1f;
}
QLineEdit:focus {
    border: 1px solid #21c063;
    outline: none;
    background-color: #242626;
}
QLineEdit:disabled {
    color: #A6AEB6;
    background-color: #1d1f1f;
    border: 1px solid #1d1f1f;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::MENU = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QMenu {
    border-radius: 6px;
    padding: 5px;
    font-size: 14px;
    background-color: #FFFFFF;
    border: 1px solid #D0D4D8;
    color: #1d1f1f;
}
QMenu::item {
    background-color: transparent;
    padding: 6px 12px;
    margin: 2px 0;
    border-radius: 4px;
}
QMenu::item:selected {
    background-color: #f7f5f3;
    color: #1d1f1f;
}
QMenu::item:pressed {
    background-color: #DDE2E6;
    color: #161E23;
}
QMenu:disabled {
    background-color: #ffffff;
    border: 1px solid #D0D4D8;
    color: #A6AEB6;
}
QMenu::item:disabled {
    background-color: transparent;
    color: #A6AEB6;
}
QMenu::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #D0D4D8;
    background-color: #FFFFFF;
}
QMenu::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QMenu::indicator:unchecked {
    background-color: #ffffff;
    border: 2px solid #D0D4D8;
}
QMenu::right-arrow {
    padding-left: 8px;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QMenu {
    border-radius: 6px;
    padding: 5px;
    font-size: 14px;
    background-color: #2E2E2E;
    border: 1px solid #444444;
    color: #FFFFFF;
}
QMenu::item {
    background-color: transparent;
    padding: 6px 12px;
    margin: 2px 0;
    border-radius: 4px;
}
QMenu::item:selected {
    background-color: #444444;
    color: #FFFFFF;
}
QMenu::item:pressed {
    background-color: #666666;
    color: #FFFFFF;
}
QMenu:disabled {
    background-color: #333333;
    border: 1px solid #555555;
    color: #777777;
}
QMenu::item:disabled {
    background-color: transparent;
    color: #777777;
}
QMenu::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #555555;
    background-color: #333333;
}
QMenu::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QMenu::indicator:unchecked {
    background-color: #444444;
    border: 2px solid #555555;
}
QMenu::right-arrow {
    padding-left: 8px;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::TABLE = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QTableWidget {
    font-size: 14px;
    border-radius: 6px;
    background-color: #ffffff;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
    gridline-color: #D0D4D8;
}
QHeaderView::section {
    padding: 5px;
    background-color: #f7f5f3;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
}
QHeaderView::section:hover {
    background-color: #DDE2E6;
    border: 1px solid #B0B6BB;
}
QTableWidget::item:selected {
    background-color: #21c063;
    color: #FFFFFF;
}
QTableWidget::item {
    background-color: #FFFFFF;
}
QTableWidget::item:nth-child(even) {
    background-color: #f7f5f3;
}
QScrollBar:vertical {
    width: 10px;
    margin: 0px 0px 0px 0px;
    border: none;
    background: #f7f5f3;
}
QScrollBar::handle:vertical {
    min-height: 20px;
    border-radius: 4px;
    background: #B0B6BB;
}
QScrollBar::handle:vertical:hover {
    background: #21c063;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    background: none;
    border: none;
}
QTableWidget::item:disabled {
    background-color: #f7f5f3;
    color: #A6AEB6;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QTableWidget {
    font-size: 14px;
    border-radius: 6px;
    background-color: #2E2E2E;
    color: #E1E1E1;
    border: 1px solid #444444;
    gridline-color: #555555;
}
QHeaderView::section {
    padding: 5px;
    background-color: #444444;
    color: #E1E1E1;
    border: 1px solid #555555;
}
QHeaderView::section:hover {
    background-color: #555555;
    border: 1px solid #666666;
}
QTableWidget::item:selected {
    background-color: #21c063;
    color: #FFFFFF;
}
QTableWidget::item {
    background-color: #333333;
}
QTableWidget::item:nth-child(even) {
    background-color: #444444;
}
QScrollBar:vertical {
    width: 10px;
    margin: 0px 0px 0px 0px;
    border: none;
    background: #444444;
}
QScrollBar::handle:vertical {
    min-height: 20px;
    border-radius: 4px;
    background: #666666;
}
QScrollBar::handle:vertical:hover {
    background: #21c063;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
    background: none;
    border: none;
}
QTableWidget::item:disabled {
    background-color: #444444;
    color: #777777;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::GROUP_BOX = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QGroupBox {
    border-radius: 6px;
    margin-top: 20px;
    padding: 10px;
    background-color: #ffffff;
    color: #1d1f1f;
    border: 1px solid #D0D4D8;
}
QGroupBox::title {
    background-color: transparent;
    subcontrol-origin: margin;
    subcontrol-position: top left;
    padding: 0 5px;
    font-size: 14px;
    color: #1d1f1f;
}
QGroupBox:disabled {
    background-color: #f7f5f3;
    color: #A6AEB6;
    border: 1px solid #D0D4D8;
}
QGroupBox:disabled::title {
    color: #A6AEB6;
}
QGroupBox:checked::title {
    color: #21c063;
}
QGroupBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #D0D4D8;
    background-color: #FFFFFF;
}
QGroupBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QGroupBox::indicator:unchecked {
    background-color: #ffffff;
    border: 2px solid #D0D4D8;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QGroupBox {
    border-radius: 6px;
    margin-top: 20px;
    padding: 10px;
    background-color: #242626;
    color: #E1E1E1;
    border: 1px solid #444444;
}
QGroupBox::title {
    background-color: transparent;
    subcontrol-origin: margin;
    subcontrol-position: top left;
    padding: 0 5px;
    font-size: 14px;
    color: #E1E1E1;
}
QGroupBox:disabled {
    background-color: #333333;
    color: #777777;
    border: 1px solid #555555;
}
QGroupBox:disabled::title {
    color: #777777;
}
QGroupBox:checked::title {
    color: #21c063;
}
QGroupBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #555555;
    background-color: #444444;
}
QGroupBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QGroupBox::indicator:unchecked {
    background-color: #2D3E44;
    border: 2px solid #555555;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::CHECK_BOX = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QCheckBox {
    font-size: 14px;
    padding: 5px 0;
    color: #1d1f1f;
}
QCheckBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #D0D4D8;
    background-color: #FFFFFF;
}
QCheckBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QCheckBox::indicator:unchecked {
    background-color: #ffffff;
    border: 2px solid #D0D4D8;
}
QCheckBox:hover {
    color: #21c063;
}
QCheckBox:disabled {
    color: #A6AEB6;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QCheckBox {
    font-size: 14px;
    padding: 5px 0;
    color: #E1E1E1;
}
QCheckBox::indicator {
    width: 10px;
    height: 10px;
    border-radius: 4px;
    border: 2px solid #555555;
    background-color: #333333;
}
QCheckBox::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QCheckBox::indicator:unchecked {
    background-color: #444444;
    border: 2px solid #555555;
}
QCheckBox:hover {
    color: #21c063;
}
QCheckBox:disabled {
    color: #777777;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::RADIO_BUTTON = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QRadioButton {
    font-size: 14px;
    padding: 5px 0;
    color: #1d1f1f;
}
QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border-radius: 6px;
    border: 2px solid #D0D4D8;
    background-color: #FFFFFF;
}
QRadioButton::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QRadioButton::indicator:unchecked {
    background-color: #ffffff;
    border: 2px solid #D0D4D8;
}
QRadioButton:disabled {
    color: #A6AEB6;
}
QRadioButton::indicator:disabled {
    background-color: #f7f5f3;
    border: 2px solid #D0D4D8;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QRadioButton {
    font-size: 14px;
    padding: 5px 0;
    color: #E1E1E1;
}
QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border-radius: 6px;
    border: 2px solid #555555;
    background-color: #333333;
}
QRadioButton::indicator:checked {
    background-color: #21c063;
    border: 2px solid #21c063;
}
QRadioButton::indicator:unchecked {
    background-color: #444444;
    border: 2px solid #555555;
}
QRadioButton:disabled {
    color: #777777;
}
QRadioButton::indicator:disabled {
    background-color: #444444;
    border: 2px solid #555555;
})qss")},
};

const QHash<QString, QString> ThemeStylesheet::TOOLTIP = {
    {QStringLiteral("light"), QStringLiteral(R"qss(QToolTip {
    border-radius: 4px;
    padding: 4px;
    font-size: 12px;
    background-color: #ffffff;
    color: #000000;
    border: 1px solid #cccccc;
})qss")},
    {QStringLiteral("dark"), QStringLiteral(R"qss(QToolTip {
    border-radius: 4px;
    padding: 4px;
    font-size: 12px;
    background-color: #333333;
    color: #ffffff;
    border: 1px solid #aaaaaa;
})qss")},
};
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
    for (const auto *piece : pieces)
        parts << piece->value(theme);
    return parts.join(u'\n');
}
