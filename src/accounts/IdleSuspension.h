#pragma once

// Decides when an account nobody looks at gives up its web client's memory
// and when it is woken to bring its unread count up to date. It only decides
// and says so; the account container does the suspending and waking through
// the views' life cycle. The clock can be replaced, so tests can let hours
// pass at once.
//
// An account is awake, asleep, or checking: woken on schedule in the
// background until its count settles, then put back to sleep. Any wake the
// user asks for (its button, a notification, a chat link) makes it awake.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

class IdleSuspension final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IdleSuspension)

public:
    using Clock = std::function<QDateTime()>;
    enum class State { Awake, Asleep, Checking };

    // Minutes offered for "suspend after", per account and as the default;
    // 0 is never. An account's own value -1 follows the default.
    static const QList<int> IDLE_CHOICES;
    static const QList<int> CHECK_CHOICES;
    static const QList<int> MEMORY_CAP_CHOICES;
    static constexpr int FOLLOW_DEFAULT = -1;

    // Settings: the account's own choice, the default, how often a sleeping
    // account is checked, and the memory limit (MB of the whole program; 0
    // is none).
    static QString idle_key(const QString &accountId);
    static int account_choice(const QString &accountId);
    static int default_minutes();
    static int idle_minutes(const QString &accountId);
    static int check_minutes();
    static int memory_cap_mb();

    struct Timing
    {
        // A checked account goes back to sleep once its count has not changed
        // for `settle` after its client loaded, or at the latest after `limit`.
        std::chrono::milliseconds settle {std::chrono::seconds(20)};
        std::chrono::milliseconds limit {std::chrono::minutes(3)};
        // How often the settings are looked at again while nothing is due.
        std::chrono::milliseconds poll {std::chrono::seconds(30)};
    };

    explicit IdleSuspension(QObject *parent = nullptr);

    void set_clock(Clock clock);
    void set_timing(const Timing &timing);
    // What may not be suspended right now (a download or a call in progress).
    void set_busy_check(std::function<bool(const QString &)> busy);
    // Whether the account is in a call, which no sleep may end.
    void set_call_check(std::function<bool(const QString &)> in_call);
    bool in_call(const QString &accountId) const { return m_in_call && m_in_call(accountId); }
    // The whole program's memory in KiB, or a negative number when unknown.
    void set_memory_probe(std::function<qint64()> probe);

    void track(const QString &accountId);
    void forget(const QString &accountId);
    // The account on screen (empty: none, as with the grid of accounts). The
    // one it replaces starts its idle time now.
    void set_shown(const QString &accountId);
    // The user wants this account now: it is awake from here on.
    void wake(const QString &accountId);
    // The user wants this account asleep now, whatever its idle time: it
    // sleeps (between its checks) until the user wakes it. False when it may
    // not (on screen, busy) or could not.
    bool sleep_now(const QString &accountId);
    // The account's client finished loading; its page reported a count
    // other than its last one.
    void note_loaded(const QString &accountId);
    void note_count(const QString &accountId);

    State state(const QString &accountId) const;
    QDateTime asleep_since(const QString &accountId) const;
    // When a sleeping account's count was last brought up to date.
    QDateTime checked_at(const QString &accountId) const;
    QDateTime now() const;

public slots:
    // Looks at every account now and does what is due.
    void check();

signals:
    void suspend_requested(const QString &accountId);
    // `scheduled`: a background check, not the user.
    void wake_requested(const QString &accountId, bool scheduled);
    // A check arrived at the account's count: its page's last word is to
    // be shown before the account sleeps.
    void count_settled(const QString &accountId);
    void state_changed(const QString &accountId);

private:
    struct Entry
    {
        State state = State::Awake;
        QDateTime idleSince;
        QDateTime asleepSince;
        QDateTime checkedAt;
        QDateTime nextCheck;
        QDateTime checkStarted;
        QDateTime loadedAt;
        QDateTime countChangedAt;
        // Put to sleep by the user: it goes back to sleep after each check
        // even when its own choice is never.
        bool byHand = false;
    };

    bool mayRest(const QString &accountId) const;
    void suspend(const QString &accountId, Entry &entry);
    void finishCheck(const QString &accountId, Entry &entry);
    void suspendForMemory();
    void schedule();

    Clock m_clock;
    Timing m_timing;
    std::function<bool(const QString &)> m_busy;
    std::function<bool(const QString &)> m_in_call;
    std::function<qint64()> m_memory;
    QHash<QString, Entry> m_entries;
    QString m_shown;
    QTimer m_timer;
};
