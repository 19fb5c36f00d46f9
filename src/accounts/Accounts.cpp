#include "accounts/Accounts.h"

#include "accounts/DoNotDisturb.h"
#include "accounts/IdleSuspension.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "lock/AppLock.h"
#include "proxy/ProxyManager.h"

#include <QCoreApplication>
#include <QPointer>

Accounts *Accounts::instance()
{
    static QPointer<Accounts> accounts;
    if (!accounts)
        accounts = new Accounts(QCoreApplication::instance());
    return accounts;
}

UserPtr Accounts::create()
{
    UserPtr account = User::create_new_user();
    if (account)
        emit instance()->added(account);
    return account;
}

void Accounts::set_enabled(const UserPtr &account, bool enabled)
{
    account->setEnable(enabled);
    // A switched-off account has no page to route: its route goes, and
    // comes back with its page.
    if (!enabled)
        ProxyManager::forget_account(account->id());
    emit instance()->changed(account, Change::Enabled);
}

void Accounts::set_notifications(const UserPtr &account, bool enabled)
{
    SettingsManager::set(SettingsKeys::account_notification(account->id()), enabled);
    emit instance()->changed(account, Change::Notifications);
}

void Accounts::set_quiet_hours(const UserPtr &account, const QuietHours &hours)
{
    hours.save(account->id());
    DoNotDisturb::instance()->reschedule();
    emit instance()->changed(account, Change::QuietHours);
}

void Accounts::rename(const UserPtr &account, const QString &name)
{
    if (account->name() == name)
        return;
    account->setName(name);
    emit instance()->changed(account, Change::Name);
}

void Accounts::set_icon(const UserPtr &account, const QString &icon)
{
    account->setIcon(icon);
    emit instance()->changed(account, Change::Icon);
}

void Accounts::set_idle_choice(const UserPtr &account, int choice)
{
    SettingsManager::set(IdleSuspension::idle_key(account->id()), choice);
    emit instance()->changed(account, Change::IdleChoice);
}

bool Accounts::is_account_key(const QString &account_id, const QString &key)
{
    if (account_id.isEmpty())
        return false;
    return key.startsWith(account_id + u'/')
        || key.startsWith(SettingsKeys::custom_account_prefix(account_id));
}

bool Accounts::remove(const UserPtr &account)
{
    // Whatever asked (a menu or a box left open when the lock came), nobody
    // but the owner deletes an account and its web profile.
    if (AppLock::instance()->is_locked())
        return false;
    const QString id = account->id();
    // The store's entry is only there when the account's proxy had a user.
    if (!ProxyManager::configuration(id).user.isEmpty())
        ProxyManager::set_password(ProxyManager::prefix_for(id), QString());
    ProxyManager::forget_account(id);
    account->remove();
    for (const QString &key : SettingsManager::all_keys()) {
        if (is_account_key(id, key))
            SettingsManager::remove(key);
    }
    DoNotDisturb::instance()->reschedule();
    emit instance()->removed(account);
    return true;
}
