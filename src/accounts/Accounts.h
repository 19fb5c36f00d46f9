#pragma once

// What is done to an account, in one place, and announced by what changed:
// the account container, its sidebar, the Users menu and the account states
// listen to `added`, `changed` and `removed` instead of being told by
// whichever control made the change. What belongs to the account alone goes
// with it here: its settings and stored proxy password when it is deleted (a
// new account may get the same id), its proxy route when it is switched off
// or deleted.

#include "accounts/QuietHours.h"
#include "models/User.h"

#include <QObject>
#include <QString>

class Accounts final : public QObject
{
    Q_OBJECT

public:
    // What a change touched, so that each listener does only its part.
    enum class Change { Enabled, Notifications, QuietHours, Name, Icon, IdleChoice };
    Q_ENUM(Change)

    // Announces the changes; the operations themselves are static.
    static Accounts *instance();

    // A new account, or nothing at the account limit.
    static UserPtr create();
    static void set_enabled(const UserPtr &account, bool enabled);
    // Do-not-disturb: notifications off (or on again) for the account.
    static void set_notifications(const UserPtr &account, bool enabled);
    static void set_quiet_hours(const UserPtr &account, const QuietHours &hours);
    static void rename(const UserPtr &account, const QString &name);
    // An icon's SVG text: new colours, or the standard icon.
    static void set_icon(const UserPtr &account, const QString &icon);
    // Minutes without being shown before the account sleeps (or one of
    // IdleSuspension's choices).
    static void set_idle_choice(const UserPtr &account, int choice);
    // The row, the account's settings and its stored proxy password; false,
    // and nothing removed, while the program is locked.
    static bool remove(const UserPtr &account);

    // The settings keys that belong to an account alone.
    static bool is_account_key(const QString &account_id, const QString &key);

signals:
    void added(const UserPtr &account);
    void changed(const UserPtr &account, Accounts::Change what);
    void removed(const UserPtr &account);

private:
    using QObject::QObject;
};
