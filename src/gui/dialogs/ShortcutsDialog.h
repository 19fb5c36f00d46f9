#pragma once

// Lists the web client's keyboard shortcuts and the program's own.

#include <QDialog>
#include <QPair>
#include <QStringList>

namespace Ui {
class ShortcutsDialog;
}
class QTableWidget;

class ShortcutsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutsDialog)

public:
    using Entries = QList<QPair<const char *, QString>>;
    static const Entries shortcuts_whatsapp;
    static const Entries shortcuts_tavelo;

    explicit ShortcutsDialog(QWidget *parent = nullptr);
    ~ShortcutsDialog() override;

    Ui::ShortcutsDialog *ui;

private:
    void fill(QTableWidget *table, const Entries &entries);
};
