#pragma once

// What each account is doing right now, in one place: the unread count the
// user should see, whether it is awake, asleep or being checked, the label it
// goes by and whether it is on screen, and the total of the counts. The pages
// report what their titles say; the idle suspension, a part of it, decides
// when accounts sleep and is told what it needs (tracked accounts, the one
// on screen, count changes, the machine waking). The
// sidebar, the tray, the launcher, the lock screen, the memory table and the
// notifications read it here and follow its announcements. Whether counts may
// be seen while the program is locked is decided here too, once. So is
// whether an account is in a call: while one of its call windows is open or
// one of its pages captures the camera, the microphone or the screen, it
// does not sleep, the idle lock waits and the desktop is kept awake.

#include "accounts/IdleSuspension.h"
#include "accounts/MediaAnswers.h"
#include "models/User.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class AccountStates final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountStates)

public:
    enum class What { Count, Sleep, Label, Screen, Media };
    Q_ENUM(What)

    static AccountStates *instance();

    // The name an account goes by: its own, or "Account 2" after the place
    // its page took when it was added.
    static QString label_of(const UserPtr &account, int number);

    // The account container's pages, in the sidebar's order.
    void track(const UserPtr &account, int number);
    void forget(const QString &account_id);
    // Decides when accounts sleep; the account container carries its
    // decisions out on the pages.
    IdleSuspension *suspension() const { return m_suspension; }
    // What the account's page title says. While a sleeping account is
    // checked its client loads from scratch and passes through counts it
    // does not mean: the last known one stays until the check settles.
    void report_count(const QString &account_id, int count);
    // The account on screen; empty for none (the grid of accounts).
    void set_on_screen(const QString &account_id);
    // What one page of the account (its own, a call window's) captures now;
    // nothing when it stops or goes.
    void report_media(const QString &account_id, const QObject *page, MediaKinds media);
    // One of the account's call windows opened or closed.
    void report_call_window(const QString &account_id, const QObject *window, bool open);

    QList<QString> accounts() const;
    bool tracks(const QString &account_id) const;
    UserPtr account(const QString &account_id) const;
    int count(const QString &account_id) const;
    // What the page's title said last, shown or not yet; -1 before it spoke.
    int page_count(const QString &account_id) const;
    QString label(const QString &account_id) const;
    IdleSuspension::State sleep_state(const QString &account_id) const;
    // Since when it has been asleep, checks included; invalid while awake.
    QDateTime asleep_since(const QString &account_id) const;
    // When its count was last checked while it slept.
    QDateTime checked_at(const QString &account_id) const;
    QString on_screen() const { return m_on_screen; }
    // Everything the account's pages capture now.
    MediaKinds media(const QString &account_id) const;
    bool has_call_window(const QString &account_id) const;
    // A call window open or anything captured.
    bool in_call(const QString &account_id) const;
    // The accounts in a call, in the sidebar's order first.
    QStringList in_calls() const;
    int total() const;
    int enabled_accounts() const;

    // Counts are for the user's eyes, except while the program is locked
    // and the user chose to hide them there.
    static bool counts_visible();
    // The total as it may be shown now.
    int visible_total() const { return counts_visible() ? total() : 0; }

signals:
    void changed(const QString &account_id, AccountStates::What what);
    // An account was tracked or forgotten.
    void listed();
    void total_changed(int total);
    // Locked, unlocked, or the lock's choice about counts changed.
    void visibility_changed(bool visible);
    // An account began or ended a call.
    void calls_changed();

private:
    struct Entry
    {
        UserPtr account;
        int number = 0;
        int count = 0;
        // The page's own last word; unknown (-1) until it first spoke.
        int page_count = -1;
    };

    AccountStates();
    void publish(const QString &account_id, int count);
    void follow_account(const UserPtr &account);
    const Entry *entry(const QString &account_id) const;
    // Announces what changed for the account after a media or window report.
    void after_call_report(const QString &account_id, MediaKinds media_before, bool call_before);

    QList<Entry> m_entries;
    QString m_on_screen;
    QHash<QString, QHash<const QObject *, MediaKinds>> m_media;
    QHash<QString, QList<const QObject *>> m_call_windows;
    IdleSuspension *m_suspension = nullptr;
    bool m_visible = true;
};
