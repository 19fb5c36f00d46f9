#include "gui/dialogs/AccountChooserDialog.h"

#include "resources/UserIcon.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

AccountChooserDialog::AccountChooserDialog(const QList<Choice> &choices, const QString &selected,
                                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AccountChooserDialog"));
    setWindowTitle(tr("Open chat link"));
    auto *layout = new QVBoxLayout(this);
    auto *question = new QLabel(tr("Which account opens this chat?"), this);
    question->setObjectName(QStringLiteral("question"));
    layout->addWidget(question);

    accounts = new QListWidget(this);
    accounts->setObjectName(QStringLiteral("accounts"));
    accounts->setAccessibleName(question->text());
    accounts->setIconSize(QSize(32, 32));
    accounts->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const Choice &choice : choices) {
        // Item texts are plain text: a name never renders as markup.
        auto *item = new QListWidgetItem(UserIcon::get_icon(choice.iconSvg), choice.label, accounts);
        item->setData(Qt::UserRole, choice.accountId);
        if (choice.accountId == selected || accounts->currentRow() < 0)
            accounts->setCurrentItem(item);
    }
    // As tall as its accounts (up to a screenful of them), not a blank pane.
    const int rows = qBound(1, accounts->count(), 8);
    accounts->setFixedHeight(rows * qMax(accounts->sizeHintForRow(0), 36) + 2 * accounts->frameWidth());
    layout->addWidget(accounts);

    always = new QCheckBox(tr("Always use this account"), this);
    always->setObjectName(QStringLiteral("always"));
    layout->addWidget(always);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter (or a double click) on an account opens it.
    connect(accounts, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, &AccountChooserDialog::_on_accepted);
    accounts->setFocus();
    resize(360, sizeHint().height());
}

QString AccountChooserDialog::chosen_account() const
{
    const QListWidgetItem *item = accounts->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void AccountChooserDialog::_on_accepted()
{
    const QString account = chosen_account();
    if (!account.isEmpty())
        emit chosen(account, always->isChecked());
}
