#include "gui/settings/ImportUrlDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

ImportUrlDialog::ImportUrlDialog(const QString &extension, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportUrlDialog"));
    setWindowTitle(tr("Import from URL"));
    setModal(true);
    setMinimumSize(480, 120);
    resize(480, 120);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    url_edit = new QLineEdit(this);
    url_edit->setObjectName(QStringLiteral("url_edit"));
    url_edit->setPlaceholderText(extension == QLatin1String("css")
                                     ? QStringLiteral("https://example.com/theme.user.css")
                                     : QStringLiteral("https://example.com/script.js"));
    form->addRow(tr("URL"), url_edit);
    file_name_edit = new QLineEdit(this);
    file_name_edit->setObjectName(QStringLiteral("file_name_edit"));
    file_name_edit->setPlaceholderText(
        tr("Optional file name (e.g. 10-custom.{})").replace(QStringLiteral("{}"), extension));
    form->addRow(tr("File name"), file_name_edit);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::optional<ImportUrlDialog::Input> ImportUrlDialog::ask(QWidget *parent, const QString &extension)
{
    ImportUrlDialog dialog(extension, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Input {dialog.url_edit->text().trimmed(), dialog.file_name_edit->text().trimmed()};
}
