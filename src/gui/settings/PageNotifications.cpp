#include "gui/settings/PageNotifications.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "ui_PageNotifications.h"

namespace {

struct Box
{
    QCheckBox *Ui::PageNotifications::*box;
    const QString &key;
    bool defaultValue;
};

const Box BOXES[] = {
    {&Ui::PageNotifications::show_photo, SettingsKeys::NOTIFICATION_SHOW_PHOTO, true},
    {&Ui::PageNotifications::show_name, SettingsKeys::NOTIFICATION_SHOW_NAME, true},
    {&Ui::PageNotifications::show_msg, SettingsKeys::NOTIFICATION_SHOW_MSG, true},
    {&Ui::PageNotifications::show_account, SettingsKeys::NOTIFICATION_SHOW_ACCOUNT, true},
    // Unticked when absent, although the start-up reminder treats a missing
    // key as hidden.
    {&Ui::PageNotifications::donationMessage, SettingsKeys::NOTIFICATION_DONATION_MESSAGE, false},
};

} // namespace

PageNotifications::PageNotifications(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageNotifications)
{
    ui->setupUi(this);
    ui->notify_groupBox->setChecked(SettingsManager::get(SettingsKeys::NOTIFICATION_APP, true).toBool());
    for (const Box &entry : BOXES)
        (ui->*entry.box)->setChecked(SettingsManager::get(entry.key, entry.defaultValue).toBool());

    connect(ui->label_sound_info, &QLabel::linkActivated, this, &PageNotifications::accounts_page_requested);
    connect(ui->notify_groupBox, &QGroupBox::toggled, this,
            [](bool on) { SettingsManager::set(SettingsKeys::NOTIFICATION_APP, on); });
    for (const Box &entry : BOXES) {
        const QString key = entry.key;
        connect(ui->*entry.box, &QCheckBox::clicked, this,
                [key](bool checked) { SettingsManager::set(key, checked); });
    }
}

PageNotifications::~PageNotifications()
{
    delete ui;
}
