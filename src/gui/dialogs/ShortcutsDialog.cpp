#include "gui/dialogs/ShortcutsDialog.h"
#include "ui_ShortcutsDialog.h"

#include <QHeaderView>

const ShortcutsDialog::Entries ShortcutsDialog::shortcuts_whatsapp = {
    {QT_TR_NOOP("New conversation"), QStringLiteral("Ctrl + Alt + N")},
    {QT_TR_NOOP("Mark as unread"), QStringLiteral("Ctrl + Alt + Shift + U")},
    {QT_TR_NOOP("Archive conversation"), QStringLiteral("Ctrl + Alt + Shift + E")},
    {QT_TR_NOOP("Pin conversation"), QStringLiteral("Ctrl + Alt + Shift + P")},
    {QT_TR_NOOP("Next conversation"), QStringLiteral("Ctrl + Alt + Tab")},
    {QT_TR_NOOP("Close conversation"), QStringLiteral("Escape")},
    {QT_TR_NOOP("Search in conversation"), QStringLiteral("Ctrl + Alt + Shift + F")},
    {QT_TR_NOOP("Previous conversation"), QStringLiteral("Ctrl + Alt + Shift + Tab")},
    {QT_TR_NOOP("Delete conversation"), QStringLiteral("Ctrl + Alt + Backspace")},
    {QT_TR_NOOP("Profile and status"), QStringLiteral("Ctrl + Alt + P")},
    {QT_TR_NOOP("Settings"), QStringLiteral("Ctrl + Alt + ,")},
    {QT_TR_NOOP("Decrease speed of selected voice message"), QStringLiteral("Shift + ,")},
    {QT_TR_NOOP("Increase speed of selected voice message"), QStringLiteral("Shift + .")},
    {QT_TR_NOOP("Emoji panel"), QStringLiteral("Ctrl + Alt + E")},
    {QT_TR_NOOP("Sticker panel"), QStringLiteral("Ctrl + Alt + S")},
    {QT_TR_NOOP("GIF panel"), QStringLiteral("Ctrl + Alt + G")},
    {QT_TR_NOOP("Lock the app"), QStringLiteral("Ctrl + Alt + L")},
    {QT_TR_NOOP("Mute"), QStringLiteral("Ctrl + Alt + Shift + M")},
    {QT_TR_NOOP("Search"), QStringLiteral("Ctrl + Alt + /")},
    {QT_TR_NOOP("New group"), QStringLiteral("Ctrl + Alt + Shift + N")},
    {QT_TR_NOOP("Extended search"), QStringLiteral("Alt + K")},
};

const ShortcutsDialog::Entries ShortcutsDialog::shortcuts_tavelo = {
    {QT_TR_NOOP("Settings"), QStringLiteral("Ctrl + P")},
    {QT_TR_NOOP("Hide"), QStringLiteral("Ctrl + W")},
    {QT_TR_NOOP("Exit"), QStringLiteral("Ctrl + Q")},
    {QT_TR_NOOP("Fullscreen"), QStringLiteral("F11")},
    {QT_TR_NOOP("Automatic theme"), QStringLiteral("Ctrl + Alt + 1")},
    {QT_TR_NOOP("Light theme"), QStringLiteral("Ctrl + Alt + 2")},
    {QT_TR_NOOP("Dark theme"), QStringLiteral("Ctrl + Alt + 3")},
    {QT_TR_NOOP("Reset zoom"), QStringLiteral("Ctrl + 0")},
    {QT_TR_NOOP("Zoom in"), QStringLiteral("Ctrl + +")},
    {QT_TR_NOOP("Zoom out"), QStringLiteral("Ctrl + -")},
    {QT_TR_NOOP("Reload pages"), QStringLiteral("F5")},
    {QT_TR_NOOP("New conversation by phone number"), QStringLiteral("Ctrl + M")},
    {QT_TR_NOOP("New account"), QStringLiteral("Ctrl + U")},
    {QT_TR_NOOP("Lock Tavelo"), QStringLiteral("Ctrl + L")},
};

ShortcutsDialog::ShortcutsDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ShortcutsDialog)
{
    ui->setupUi(this);
    fill(ui->table_whatsapp, shortcuts_whatsapp);
    fill(ui->table_tavelo, shortcuts_tavelo);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ShortcutsDialog::~ShortcutsDialog()
{
    delete ui;
}

void ShortcutsDialog::fill(QTableWidget *table, const Entries &entries)
{
    table->setColumnCount(2);
    table->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        table->setItem(row, 0, new QTableWidgetItem(tr(entries.at(row).first)));
        table->setItem(row, 1, new QTableWidgetItem(entries.at(row).second));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}
