#pragma once

// The program's lock: whether it is locked, the password that opens it (kept
// only as a verifier), when it locks by itself (at start, after a time with
// no input, when the desktop locks the screen) and how long a wrong answer
// makes the next one wait. It decides and announces; the window hides the
// accounts on `locked` and shows them again on `unlocked`. The clock can be
// replaced, so tests can let minutes pass at once.
//
// The state outlives the process: quitting while locked (allowed, without a
// question) starts locked again, and the wait after wrong answers holds
// across a restart.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <functional>

class SessionEvents;

class AppLock final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppLock)

public:
    using Clock = std::function<QDateTime()>;

    // Minutes without input offered for locking; 0 is never.
    static const QList<int> IDLE_CHOICES;
    // Wrong answers taken without a wait; each one after doubles the wait
    // from 2 s up to MAX_WAIT_SECONDS.
    static constexpr int FREE_TRIES = 3;
    static constexpr int MAX_WAIT_SECONDS = 60;

    static AppLock *instance();
    // At start-up: locks when chosen (or when the program ended locked) and
    // starts listening as the options say.
    static void start();

    // A password is set: the lock can be used.
    bool is_enabled() const;
    bool is_locked() const { return m_locked; }
    // Locks now; nothing without a password.
    void lock();

    bool lock_at_start() const;
    void set_lock_at_start(bool enabled);
    int idle_minutes() const;
    void set_idle_minutes(int minutes);
    bool lock_on_screen_lock() const;
    void set_lock_on_screen_lock(bool enabled);
    // Unread counts on the lock screen and the tray while locked.
    bool show_counts() const;
    void set_show_counts(bool shown);

    // Checked off the GUI thread; answered by `unlocked` or `unlock_refused`.
    void unlock(const QString &password);
    // A new password (`current` is asked for when one is set already), or
    // none: the lock switched off. Answered by `password_changed`.
    void set_password(const QString &current, const QString &password);
    void remove_password(const QString &current);
    // A check is under way; another answer waits for it.
    bool is_checking() const { return m_checking; }

    // Wrong answers since the last right one, and the seconds before the
    // next one is looked at (0: now).
    int failures() const;
    int seconds_to_wait() const;
    // The wait that `failures` wrong answers in a row bring.
    static int wait_after(int failures);

    void set_clock(Clock clock);
    QDateTime now() const;
    // How often the idle time is looked at, and looking now.
    void set_idle_poll(std::chrono::milliseconds interval);
    void check_idle();
    // While this says so (a call going on), time without input does not
    // count: the idle lock waits, and its time starts again after.
    void set_idle_hold(std::function<bool()> hold);
    // The desktop's lock listener, while the option asks for one.
    SessionEvents *screen_lock_monitor() const;

signals:
    void locked();
    void unlocked();
    // A wrong answer, or one given before the wait ended: how long the next
    // one waits.
    void unlock_refused(int seconds_to_wait);
    // A password set, changed or removed (`done`), or refused: the current
    // one was wrong or came too early.
    void password_changed(bool done);
    // An option, or whether a password is set.
    void options_changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit AppLock(QObject *parent = nullptr);
    enum class Answer { Right, Wrong, TooEarly };
    // Runs `work` on a worker thread (the key derivation takes a while), then
    // `done` here with what it gave.
    void off_thread(std::function<QByteArray()> work, std::function<void(const QByteArray &)> done);
    // Whether `current` opens the lock, a wrong one counted.
    void verify(const QString &current, std::function<void(Answer)> answer);
    // A new verifier for `password` stored, then `done`.
    void store_password(const QString &password, std::function<void(bool)> done);
    void note_failure();
    void clear_failures();
    void set_locked(bool now_locked);
    void update_watchers();

    Clock m_clock;
    bool m_locked = false;
    bool m_checking = false;
    QDateTime m_last_input;
    std::function<bool()> m_idle_hold;
    QTimer m_idle_timer;
    bool m_filtering = false;
    QPointer<SessionEvents> m_monitor;
    // Last, so it is the first to go: it waits for a check under way.
    QThreadPool m_workers;
};
