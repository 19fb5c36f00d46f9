#include "gui/settings/PageAppearance.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/tray/SysTrayManager.h"
#include "resources/CSRButtonThemeProvider.h"
#include "resources/TrayIcon.h"
#include "theme/ThemeManager.h"
#include "tray/LauncherEntry.h"
#include "ui_PageAppearance.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

bool setting(const QString &key, bool fallback)
{
    return SettingsManager::get(key, fallback).toBool();
}

} // namespace

PageAppearance::PageAppearance(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageAppearance)
{
    ui->setupUi(this);
    _load_settings();
    _connect_signals();
}

PageAppearance::~PageAppearance()
{
    delete ui;
}

void PageAppearance::_load_settings()
{
    ui->browser_sidebar->setChecked(setting(SettingsKeys::SYSTEM_SIDEBAR, true));
    ui->mainwindow_menu->setChecked(setting(SettingsKeys::SYSTEM_MENUBAR, true));

    const int scale = ui->scaleComboBox->findText(
        SettingsManager::get(SettingsKeys::SYSTEM_SCALE, 100).toString() + QStringLiteral(" %"));
    if (scale >= 0)
        ui->scaleComboBox->setCurrentIndex(scale);

    ui->tray_groupBox->setChecked(setting(SettingsKeys::SYSTEM_TRAY_ICON, true));
    ui->notificationCounter->setChecked(setting(SettingsKeys::SYSTEM_NOTIFICATION_COUNTER, false));
    ui->launcher_count->setChecked(LauncherEntry::instance()->is_enabled());
    explain_tray();
    ui->csr_groupBox->setChecked(setting(SettingsKeys::SYSTEM_CSR, false));

    ui->csr_theme_comboBox->clear();
    ui->csr_theme_comboBox->addItems(CSRButtonThemeProvider::available_theme_names());
    const int theme = ui->csr_theme_comboBox->findText(
        SettingsManager::get(SettingsKeys::SYSTEM_CSR_BUTTON_THEME, QStringLiteral("default"))
            .toString()
            .toLower());
    ui->csr_theme_comboBox->setCurrentIndex(qMax(0, theme));

    ui->csr_show_minimize_checkBox->setChecked(setting(SettingsKeys::SYSTEM_CSR_SHOW_MINIMIZE_BUTTON, true));
    ui->csr_show_maximize_checkBox->setChecked(setting(SettingsKeys::SYSTEM_CSR_SHOW_MAXIMIZE_BUTTON, true));
    const bool left
        = SettingsManager::get(SettingsKeys::SYSTEM_CSR_BUTTONS_DIRECTION, QStringLiteral("right"))
              .toString()
              .trimmed()
              .toLower()
        == QLatin1String("left");
    ui->csr_direction_comboBox->setCurrentIndex(left ? 1 : 0);

    const QString stored
        = SettingsManager::get(SettingsKeys::SYSTEM_THEME, QStringLiteral("auto")).toString();
    if (stored == QLatin1String("auto"))
        ui->theme_auto_radioButton->setChecked(true);
    else if (stored == QLatin1String("light"))
        ui->theme_light_radioButton->setChecked(true);
    else if (stored == QLatin1String("dark"))
        ui->theme_dark_radioButton->setChecked(true);

    const QString tray
        = SettingsManager::get(SettingsKeys::SYSTEM_TRAY_THEME, QStringLiteral("default")).toString();
    if (tray == QLatin1String("default"))
        ui->tray_default_radioButton->setChecked(true);
    else if (tray == QLatin1String("symbolic_light"))
        ui->tray_slight_radioButton->setChecked(true);
    else if (tray == QLatin1String("symbolic_dark"))
        ui->tray_sdark_radioButton->setChecked(true);

    _insert_grid_row();
}

void PageAppearance::_insert_grid_row()
{
    grid_widget = new QWidget(ui->frame);
    grid_widget->setObjectName(QStringLiteral("grid_widget"));
    auto *layout = new QHBoxLayout(grid_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_label = new QLabel(tr("Grid Columns:"), grid_widget);
    grid_label->setObjectName(QStringLiteral("grid_label"));
    gridColsComboBox = new QComboBox(grid_widget);
    gridColsComboBox->setObjectName(QStringLiteral("gridColsComboBox"));
    gridColsComboBox->addItems({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    grid_label->setBuddy(gridColsComboBox);
    layout->addWidget(grid_label);
    layout->addWidget(gridColsComboBox);
    layout->addStretch(1);
    ui->verticalLayout->insertWidget(6, grid_widget);
    const int columns = gridColsComboBox->findText(
        QString::number(SettingsManager::getInt(SettingsKeys::SYSTEM_GRID_COLS, 2)));
    gridColsComboBox->setCurrentIndex(qMax(0, columns));
}

void PageAppearance::_connect_signals()
{
    for (QRadioButton *button :
         {ui->theme_auto_radioButton, ui->theme_light_radioButton, ui->theme_dark_radioButton})
        connect(button, &QRadioButton::toggled, this, &PageAppearance::apply_theme);
    for (QRadioButton *button :
         {ui->tray_default_radioButton, ui->tray_slight_radioButton, ui->tray_sdark_radioButton})
        connect(button, &QRadioButton::toggled, this, &PageAppearance::apply_tray_theme);

    connect(ui->csr_groupBox, &QGroupBox::toggled, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_CSR, on); });
    // The page only stores what is chosen: the title bar, the tray and the
    // window each follow their keys.
    connect(ui->csr_theme_comboBox, &QComboBox::currentTextChanged, this,
            [](const QString &theme) { SettingsManager::set(SettingsKeys::SYSTEM_CSR_BUTTON_THEME, theme); });
    connect(ui->csr_show_minimize_checkBox, &QCheckBox::toggled, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_CSR_SHOW_MINIMIZE_BUTTON, on); });
    connect(ui->csr_show_maximize_checkBox, &QCheckBox::toggled, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_CSR_SHOW_MAXIMIZE_BUTTON, on); });
    connect(ui->csr_direction_comboBox, &QComboBox::currentIndexChanged, this, [](int index) {
        SettingsManager::set(SettingsKeys::SYSTEM_CSR_BUTTONS_DIRECTION,
                             index == 1 ? QStringLiteral("left") : QStringLiteral("right"));
    });

    connect(ui->tray_groupBox, &QGroupBox::toggled, this, [this](bool on) {
        SysTrayManager::set_state(on);
        explain_tray();
    });
    connect(SysTrayManager::instance(), &SysTrayManager::availability_changed, this,
            &PageAppearance::explain_tray);
    connect(ui->notificationCounter, &QCheckBox::clicked, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_NOTIFICATION_COUNTER, on); });
    connect(ui->launcher_count, &QCheckBox::clicked, this,
            [](bool on) { LauncherEntry::instance()->set_enabled(on); });
    connect(ui->browser_sidebar, &QCheckBox::clicked, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_SIDEBAR, on); });
    connect(ui->mainwindow_menu, &QCheckBox::clicked, this,
            [](bool on) { SettingsManager::set(SettingsKeys::SYSTEM_MENUBAR, on); });
    connect(gridColsComboBox, &QComboBox::currentTextChanged, this, [](const QString &columns) {
        SettingsManager::set(SettingsKeys::SYSTEM_GRID_COLS, columns.toInt());
    });
    connect(ui->scaleComboBox, &QComboBox::currentTextChanged, this, [](const QString &scale) {
        QString digits;
        for (const QChar c : scale) {
            if (c.isDigit())
                digits += c;
        }
        SettingsManager::set(SettingsKeys::SYSTEM_SCALE, digits);
    });
}

void PageAppearance::apply_theme()
{
    // Both toggles of one change apply the button checked now; the theme
    // manager ignores the repeat.
    if (ui->theme_light_radioButton->isChecked())
        ThemeManager::set_theme(ThemeManager::Type::Light);
    else if (ui->theme_dark_radioButton->isChecked())
        ThemeManager::set_theme(ThemeManager::Type::Dark);
    else
        ThemeManager::set_theme(ThemeManager::Type::Auto);
}

void PageAppearance::explain_tray()
{
    QString text;
    if (!SysTrayManager::instance()->is_available())
        text = tr("This desktop shows no tray icons, so the tray icon's choices have no effect: closing the "
                  "window minimizes it, and starting in the background starts minimized. They work again "
                  "when a tray appears.");
    else if (!ui->tray_groupBox->isChecked())
        text = tr("With the tray icon off, closing the window minimizes it, and starting in the background "
                  "starts minimized.");
    ui->tray_unavailable_label->setText(text);
    ui->tray_unavailable_label->setVisible(!text.isEmpty());
}

void PageAppearance::apply_tray_theme()
{
    if (ui->tray_slight_radioButton->isChecked())
        SysTrayManager::set_theme(TrayIcon::Type::SLight);
    else if (ui->tray_sdark_radioButton->isChecked())
        SysTrayManager::set_theme(TrayIcon::Type::SDark);
    else
        SysTrayManager::set_theme(TrayIcon::Type::Default);
}
