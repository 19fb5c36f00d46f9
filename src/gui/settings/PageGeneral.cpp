#include "gui/settings/PageGeneral.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "downloads/DownloadManager.h"
#include "environment/SetupManager.h"
#include "spelling/DictionariesManager.h"
#include "ui_PageGeneral.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyle>
#include <QUrl>

namespace {

struct BehaviourBox
{
    QCheckBox *Ui::PageGeneral::*box;
    const QString &key;
};

// The check boxes that only store their state; what reads the key acts on it.
const BehaviourBox BEHAVIOUR_BOXES[] = {
    {&Ui::PageGeneral::btn_confirm_in_close, SettingsKeys::SYSTEM_CONFIRM_ON_CLOSE},
    {&Ui::PageGeneral::btn_quit_in_close, SettingsKeys::SYSTEM_QUIT_IN_CLOSE},
    {&Ui::PageGeneral::btn_start_background, SettingsKeys::SYSTEM_START_BACKGROUND},
    {&Ui::PageGeneral::btn_start_system, SettingsKeys::SYSTEM_START_SYSTEM},
    {&Ui::PageGeneral::btn_ask_chat_account, SettingsKeys::CHAT_LINKS_ASK},
    {&Ui::PageGeneral::dontUseNativeDialog, SettingsKeys::SYSTEM_DONT_USE_NATIVE_DIALOG},
    {&Ui::PageGeneral::btn_wayland, SettingsKeys::SYSTEM_WAYLAND},
};

} // namespace

PageGeneral::PageGeneral(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageGeneral)
{
    ui->setupUi(this);
    _setup_ui();
    _load_settings();
    _connect_signals();
}

PageGeneral::~PageGeneral()
{
    delete ui;
}

void PageGeneral::_setup_ui()
{
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon reset = style()->standardIcon(QStyle::SP_DialogResetButton);
    ui->btn_path_download->setIcon(folder);
    ui->btn_path_spell->setIcon(folder);
    ui->btn_restore_path_download->setIcon(reset);
    ui->btn_default_path_spell->setIcon(reset);

    // The languages read like the page's other choices: their size, with
    // room between the rows for a pointer or a finger.
    ui->spell_list->setStyleSheet(
        QStringLiteral("QListWidget { font-size: 14px; } QListWidget::item { padding: 3px 4px; }"));

    ui->flatpak_permissions_groupBox->hide();
    if (SetupManager::is_flatpak()) {
        // The sandbox's manifest decides the window system.
        ui->btn_wayland->setEnabled(false);
        ui->btn_wayland->setToolTip(tr("Use Flatseal to change this mode of execution"));
        ui->flatpak_permissions_groupBox->show();
    }
}

void PageGeneral::_load_settings()
{
    ui->dic_path->setText(DictionariesManager::get_path());
    ui->spellchecker_groupBox->setChecked(DictionariesManager::enabled());

    const QSignalBlocker filling(ui->spell_list);
    ui->spell_list->clear();
    const QStringList chosen = DictionariesManager::get_current_dicts();
    for (const QString &name : DictionariesManager::list()) {
        auto *item = new QListWidgetItem(name, ui->spell_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(chosen.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    // Keyboard users land on the first ticked language.
    for (int row = 0; row < ui->spell_list->count(); ++row) {
        if (ui->spell_list->item(row)->checkState() == Qt::Checked) {
            ui->spell_list->setCurrentRow(row, QItemSelectionModel::NoUpdate);
            break;
        }
    }

    ui->download_path->setText(DownloadManager::get_path());
    for (const BehaviourBox &entry : BEHAVIOUR_BOXES)
        (ui->*entry.box)->setChecked(SettingsManager::get(entry.key, false).toBool());
    ui->flatpak_command_input->setText(FLATPAK_OVERRIDE_COMMAND);
}

void PageGeneral::_connect_signals()
{
    connect(ui->spellchecker_groupBox, &QGroupBox::toggled, this, &PageGeneral::on_spellchecker_toggled);
    connect(ui->spell_list, &QListWidget::itemChanged, this, &PageGeneral::on_language_ticked);
    connect(ui->btn_path_spell, &QPushButton::clicked, this, &PageGeneral::choose_spell_folder);
    connect(ui->btn_default_path_spell, &QPushButton::clicked, this, &PageGeneral::restore_spell_folder);
    connect(ui->btn_path_download, &QPushButton::clicked, this, &PageGeneral::choose_download_folder);
    connect(ui->btn_restore_path_download, &QPushButton::clicked, this,
            &PageGeneral::restore_download_folder);

    for (const BehaviourBox &entry : BEHAVIOUR_BOXES) {
        const QString key = entry.key;
        connect(ui->*entry.box, &QCheckBox::clicked, this, [key](bool checked) {
            SettingsManager::set(key, checked);
            // Switching the question on again is how a remembered answer is forgotten.
            if (key == SettingsKeys::CHAT_LINKS_ASK)
                SettingsManager::remove(SettingsKeys::CHAT_LINKS_ACCOUNT);
        });
    }

    connect(ui->btn_copy_flatpak_command, &QPushButton::clicked, this,
            [] { QGuiApplication::clipboard()->setText(FLATPAK_OVERRIDE_COMMAND); });
    connect(ui->btn_open_flatseal, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(FLATSEAL_PAGE_URL)); });
}

void PageGeneral::on_spellchecker_toggled(bool enabled)
{
    DictionariesManager::set_enabled(enabled);
}

void PageGeneral::on_language_ticked(QListWidgetItem *item)
{
    const bool ticked = item->checkState() == Qt::Checked;
    Console::printLine(
        (ticked ? QStringLiteral("Linguagem selecionada: ") : QStringLiteral("Linguagem removida: "))
        + item->text());
    // Languages chosen for another folder stay chosen: their dictionaries
    // come back with that folder.
    DictionariesManager::set_lang_chosen(item->text(), ticked);
}

void PageGeneral::choose_spell_folder()
{
    const QString folder = DownloadManager::open_folder_dialog(this);
    if (folder.isEmpty())
        return;
    Console::printLine(QStringLiteral("Novo diretório: ") + folder);
    ui->dic_path->setText(folder);
    DictionariesManager::set_spell_folder(folder);
    _load_settings();
}

void PageGeneral::restore_spell_folder()
{
    const QString folder = DictionariesManager::restore_default_path();
    Console::printLine(QStringLiteral("Restaurando diretório: ") + folder);
    ui->dic_path->setText(folder);
    _load_settings();
}

void PageGeneral::choose_download_folder()
{
    const QString folder = DownloadManager::open_folder_dialog(this);
    if (folder.isEmpty())
        return;
    DownloadManager::set_path(folder);
    ui->download_path->setText(DownloadManager::get_path());
}

void PageGeneral::restore_download_folder()
{
    DownloadManager::restore_path();
    ui->download_path->setText(DownloadManager::get_path());
}
