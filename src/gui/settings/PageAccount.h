#pragma once

// The Accounts page of the settings panel: "New account" and one card per
// stored account, in database order. Built with the panel, so it always
// shows the accounts as the database holds them.

#include "models/User.h"

#include <QWidget>

namespace Ui {
class PageAccount;
}
class CardUser;

class PageAccount final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageAccount)

public:
    explicit PageAccount(QWidget *parent = nullptr);
    ~PageAccount() override;

    Ui::PageAccount *ui;

    QList<CardUser *> cards() const;

private:
    void _new_user();
    void add_card(const UserPtr &user);
};
