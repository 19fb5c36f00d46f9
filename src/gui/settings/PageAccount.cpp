#include "gui/settings/PageAccount.h"

#include "accounts/Accounts.h"
#include "gui/accounts/CardUser.h"
#include "gui/dialogs/AlertManager.h"
#include "ui_PageAccount.h"

PageAccount::PageAccount(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PageAccount)
{
    ui->setupUi(this);
    for (const UserPtr &user : User::select())
        add_card(user);
    connect(ui->btn_new_user, &QPushButton::clicked, this, &PageAccount::_new_user);
}

PageAccount::~PageAccount()
{
    delete ui;
}

QList<CardUser *> PageAccount::cards() const
{
    QList<CardUser *> cards;
    for (int i = 0; i < ui->user_list_layout->count(); ++i) {
        if (auto *card = qobject_cast<CardUser *>(ui->user_list_layout->itemAt(i)->widget()))
            cards << card;
    }
    return cards;
}

void PageAccount::add_card(const UserPtr &user)
{
    auto *card = new CardUser(user, ui->frame_accounts);
    connect(card, &CardUser::deleted, this, [this, card] { ui->user_list_layout->removeWidget(card); });
    ui->user_list_layout->addWidget(card);
}

void PageAccount::_new_user()
{
    const UserPtr user = Accounts::create();
    if (!user) {
        AlertManager::limit_users(this);
        return;
    }
    add_card(user);
}
