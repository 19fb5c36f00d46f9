#pragma once

// An account in the live states alone, without a page or a window, whose
// page says it has some unread messages: what the tray, the launcher and the
// settings pages follow.

#include "accounts/AccountStates.h"
#include "models/User.h"

#include <memory>

class UnreadAccount
{
public:
    explicit UnreadAccount(qint64 row = 90)
        : m_account(std::make_shared<User>(row, QStringLiteral("Unread")))
    {
        AccountStates::instance()->track(m_account, int(row));
    }
    ~UnreadAccount() { AccountStates::instance()->forget(m_account->id()); }
    UnreadAccount(const UnreadAccount &) = delete;
    UnreadAccount &operator=(const UnreadAccount &) = delete;

    void set(int count) const { AccountStates::instance()->report_count(m_account->id(), count); }

private:
    UserPtr m_account;
};
