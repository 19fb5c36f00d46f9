#include "gui/settings/AssetEditorDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

AssetEditorDialog::AssetEditorDialog(const QString &title, const QString &file_name, const QString &text,
                                     const QString &extension, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AssetEditorDialog"));
    setWindowTitle(title);
    setModal(true);
    resize(760, 520);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    file_name_edit = new QLineEdit(file_name, this);
    file_name_edit->setObjectName(QStringLiteral("file_name_edit"));
    file_name_edit->setPlaceholderText(QStringLiteral("custom.") + extension);
    form->addRow(tr("File name"), file_name_edit);
    layout->addLayout(form);

    content_edit = new QPlainTextEdit(this);
    content_edit->setObjectName(QStringLiteral("content_edit"));
    content_edit->setAccessibleName(tr("File content"));
    content_edit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    content_edit->setPlainText(text);
    layout->addWidget(content_edit, 1);

    error_label = new QLabel(this);
    error_label->setObjectName(QStringLiteral("error_label"));
    error_label->setTextFormat(Qt::PlainText);
    error_label->setWordWrap(true);
    error_label->hide();
    layout->addWidget(error_label);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AssetEditorDialog::trySave);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void AssetEditorDialog::trySave()
{
    const QString problem = m_save
        ? m_save(Content {file_name_edit->text().trimmed(), content_edit->toPlainText()})
        : QString();
    if (problem.isEmpty()) {
        accept();
        return;
    }
    error_label->setText(problem);
    error_label->show();
}

bool AssetEditorDialog::edit(QWidget *parent, const QString &title, const QString &file_name,
                             const QString &text, const QString &extension, const Save &save)
{
    AssetEditorDialog dialog(title, file_name, text, extension, parent);
    dialog.m_save = save;
    return dialog.exec() == QDialog::Accepted;
}
