#include "gui/settings/PageNotifications.h"

#include "config/SettingsManager.h"
#include "ui_PageNotifications.h"

namespace {

struct Box
{
    QCheckBox *Ui::PageNotifications::*box;
    const char *key;
    bool defaultValue;
};

const Box BOXES[] = {
    {&Ui::PageNotifications::show_photo, "notification/show_photo", true},
    {&Ui::PageNotifications::show_name, "notification/show_name", true},
    {&Ui::PageNotifications::show_msg, "notification/show_msg", true},
    {&Ui::PageNotifications::show_account, "notification/show_account", true},
    // Unticked when absent, although the start-up reminder treats a missing
    // key as hidden.
    {&Ui::PageNotifications::donationMessage, "notification/donation_message", false},
};

} // namespace

PageNotifications::PageNotifications(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageNotifications)
{
    ui->setupUi(this);
    ui->notify_groupBox->setChecked(SettingsManager::get(QStringLiteral("notification/app"), true).toBool());
    for (const Box &entry : BOXES)
        (ui->*entry.box)
            ->setChecked(SettingsManager::get(QLatin1String(entry.key), entry.defaultValue).toBool());

    connect(ui->label_sound_info, &QLabel::linkActivated, this, &PageNotifications::accounts_page_requested);
    connect(ui->notify_groupBox, &QGroupBox::toggled, this,
            [](bool on) { SettingsManager::set(QStringLiteral("notification/app"), on); });
    for (const Box &entry : BOXES) {
        const QString key = QLatin1String(entry.key);
        connect(ui->*entry.box, &QCheckBox::clicked, this,
                [key](bool checked) { SettingsManager::set(key, checked); });
    }
}

PageNotifications::~PageNotifications()
{
    delete ui;
}
