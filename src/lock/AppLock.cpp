#include "lock/AppLock.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Platform.h"
#include "desktop/SessionEvents.h"
#include "lock/PasswordVerifier.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <algorithm>

namespace {

QByteArray stored_verifier()
{
    return SettingsManager::get(SettingsKeys::LOCK_VERIFIER).toString().toLatin1();
}

} // namespace

const QList<int> AppLock::IDLE_CHOICES = {0, 1, 5, 15, 60};

AppLock *AppLock::instance()
{
    // Owned by the application object, so its timer goes with it.
    static AppLock *self = new AppLock(QCoreApplication::instance());
    return self;
}

AppLock::AppLock(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_last_input = now();
    // One derivation at a time, each with its 64 MB; the pool is a member so
    // that a check still running at quit ends before this object does.
    m_workers.setMaxThreadCount(1);
    m_idle_timer.setInterval(std::chrono::seconds(15));
    connect(&m_idle_timer, &QTimer::timeout, this, &AppLock::check_idle);
}

void AppLock::start()
{
    AppLock *self = instance();
    if (self->is_enabled()
        && (self->lock_at_start() || SettingsManager::get(SettingsKeys::LOCK_LOCKED, false).toBool()))
        self->lock();
    self->update_watchers();
}

bool AppLock::is_enabled() const
{
    return PasswordVerifier::is_verifier(stored_verifier());
}

void AppLock::lock()
{
    if (m_locked || !is_enabled())
        return;
    set_locked(true);
}

void AppLock::set_locked(bool now_locked)
{
    m_locked = now_locked;
    if (now_locked)
        SettingsManager::set(SettingsKeys::LOCK_LOCKED, true);
    else
        SettingsManager::remove(SettingsKeys::LOCK_LOCKED);
    // A crash or a power cut right after must not start the program open.
    SettingsManager::flush();
    m_last_input = now();
    update_watchers();
    if (now_locked)
        emit locked();
    else
        emit unlocked();
}

bool AppLock::lock_at_start() const
{
    return SettingsManager::get(SettingsKeys::LOCK_AT_START, false).toBool();
}

void AppLock::set_lock_at_start(bool enabled)
{
    SettingsManager::set(SettingsKeys::LOCK_AT_START, enabled);
    emit options_changed();
}

int AppLock::idle_minutes() const
{
    const int minutes = SettingsManager::getInt(SettingsKeys::LOCK_IDLE_MINUTES, 0);
    return IDLE_CHOICES.contains(minutes) ? minutes : 0;
}

void AppLock::set_idle_minutes(int minutes)
{
    SettingsManager::set(SettingsKeys::LOCK_IDLE_MINUTES, IDLE_CHOICES.contains(minutes) ? minutes : 0);
    m_last_input = now();
    update_watchers();
    emit options_changed();
}

bool AppLock::lock_on_screen_lock() const
{
    return SettingsManager::get(SettingsKeys::LOCK_ON_SCREEN_LOCK, true).toBool();
}

void AppLock::set_lock_on_screen_lock(bool enabled)
{
    SettingsManager::set(SettingsKeys::LOCK_ON_SCREEN_LOCK, enabled);
    update_watchers();
    emit options_changed();
}

bool AppLock::show_counts() const
{
    return SettingsManager::get(SettingsKeys::LOCK_SHOW_COUNTS, true).toBool();
}

void AppLock::set_show_counts(bool shown)
{
    SettingsManager::set(SettingsKeys::LOCK_SHOW_COUNTS, shown);
    emit options_changed();
}

int AppLock::failures() const
{
    return std::max(0, SettingsManager::getInt(SettingsKeys::LOCK_FAILURES, 0));
}

int AppLock::wait_after(int failures)
{
    if (failures < FREE_TRIES)
        return 0;
    // 2, 4, 8 … without letting the shift run past the cap.
    const int doublings = std::min(failures - FREE_TRIES + 1, 6);
    return std::min(MAX_WAIT_SECONDS, 1 << doublings);
}

int AppLock::seconds_to_wait() const
{
    const QDateTime next = QDateTime::fromString(SettingsManager::get(SettingsKeys::LOCK_NEXT_TRY).toString(),
                                                 Qt::ISODateWithMs);
    if (!next.isValid())
        return 0;
    const QDateTime current = now();
    qint64 left = current.msecsTo(next);
    if (left <= 0)
        return 0;
    // Further off than any wait can be: the clock was set back (or the file
    // edited). The try moves to the longest wait from now, or the count-down
    // would stand still at its top until the clock caught up.
    if (left > qint64(MAX_WAIT_SECONDS) * 1000) {
        SettingsManager::set(SettingsKeys::LOCK_NEXT_TRY,
                             current.addSecs(MAX_WAIT_SECONDS).toUTC().toString(Qt::ISODateWithMs));
        SettingsManager::flush();
        left = qint64(MAX_WAIT_SECONDS) * 1000;
    }
    // Rounded up, so the count-down never shows 0 while it still waits.
    return int((left + 999) / 1000);
}

void AppLock::note_failure()
{
    const int count = failures() + 1;
    SettingsManager::set(SettingsKeys::LOCK_FAILURES, count);
    const int wait = wait_after(count);
    if (wait > 0)
        SettingsManager::set(SettingsKeys::LOCK_NEXT_TRY,
                             now().addSecs(wait).toUTC().toString(Qt::ISODateWithMs));
    else
        SettingsManager::remove(SettingsKeys::LOCK_NEXT_TRY);
    // Kept across a restart: quitting is no way round the wait.
    SettingsManager::flush();
}

void AppLock::clear_failures()
{
    if (!SettingsManager::contains(SettingsKeys::LOCK_FAILURES)
        && !SettingsManager::contains(SettingsKeys::LOCK_NEXT_TRY))
        return;
    SettingsManager::remove(SettingsKeys::LOCK_FAILURES);
    SettingsManager::remove(SettingsKeys::LOCK_NEXT_TRY);
}

void AppLock::off_thread(std::function<QByteArray()> work, std::function<void(const QByteArray &)> done)
{
    m_checking = true;
    m_workers.start([this, work = std::move(work), done = std::move(done)] {
        const QByteArray result = work();
        QMetaObject::invokeMethod(
            this,
            [this, done, result] {
                m_checking = false;
                done(result);
            },
            Qt::QueuedConnection);
    });
}

void AppLock::verify(const QString &current, std::function<void(Answer)> answer)
{
    if (m_checking)
        return;
    if (seconds_to_wait() > 0) {
        answer(Answer::TooEarly);
        return;
    }
    off_thread(
        [verifier = stored_verifier(), password = current.toUtf8()]() mutable {
            const bool right = PasswordVerifier::matches(verifier, password);
            PasswordVerifier::wipe(password);
            return right ? QByteArrayLiteral("1") : QByteArray();
        },
        [this, answer = std::move(answer)](const QByteArray &result) {
            const bool right = !result.isEmpty();
            if (right)
                clear_failures();
            else
                note_failure();
            answer(right ? Answer::Right : Answer::Wrong);
        });
}

void AppLock::store_password(const QString &password, std::function<void(bool)> done)
{
    off_thread(
        [password = password.toUtf8()]() mutable {
            const QByteArray made = PasswordVerifier::make(password);
            PasswordVerifier::wipe(password);
            return made;
        },
        // The settings are written here, on their own thread.
        [this, done = std::move(done)](const QByteArray &made) {
            if (!made.isEmpty()) {
                SettingsManager::set(SettingsKeys::LOCK_VERIFIER, QString::fromLatin1(made));
                SettingsManager::flush();
                update_watchers();
            }
            done(!made.isEmpty());
        });
}

void AppLock::unlock(const QString &password)
{
    if (!m_locked)
        return;
    if (!is_enabled()) {
        // The password was taken out of the file by hand: nothing to ask.
        set_locked(false);
        return;
    }
    verify(password, [this, password](Answer answer) {
        if (answer != Answer::Right) {
            emit unlock_refused(seconds_to_wait());
            return;
        }
        set_locked(false);
        // Made with weaker parameters than today's: made again while the
        // password is at hand.
        if (PasswordVerifier::needs_rehash(stored_verifier()))
            store_password(password, [](bool) {});
    });
}

void AppLock::set_password(const QString &current, const QString &password)
{
    if (password.isEmpty() || m_checking)
        return;
    const auto store = [this, password] {
        store_password(password, [this](bool done) {
            emit password_changed(done);
            if (done)
                emit options_changed();
        });
    };
    if (!is_enabled()) {
        store();
        return;
    }
    verify(current, [this, store](Answer answer) {
        if (answer == Answer::Right)
            store();
        else
            emit password_changed(false);
    });
}

void AppLock::remove_password(const QString &current)
{
    if (!is_enabled())
        return;
    verify(current, [this](Answer answer) {
        const bool right = answer == Answer::Right;
        if (right) {
            SettingsManager::remove(SettingsKeys::LOCK_VERIFIER);
            SettingsManager::remove(SettingsKeys::LOCK_LOCKED);
            SettingsManager::flush();
            update_watchers();
        }
        emit password_changed(right);
        if (right)
            emit options_changed();
    });
}

void AppLock::set_clock(Clock clock)
{
    m_clock = std::move(clock);
    m_last_input = now();
}

QDateTime AppLock::now() const
{
    return m_clock();
}

void AppLock::set_idle_hold(std::function<bool()> hold)
{
    m_idle_hold = std::move(hold);
}

void AppLock::set_idle_poll(std::chrono::milliseconds interval)
{
    m_idle_timer.setInterval(interval);
    update_watchers();
}

SessionEvents *AppLock::screen_lock_monitor() const
{
    return m_monitor;
}

void AppLock::update_watchers()
{
    const bool watch_idle = is_enabled() && !m_locked && idle_minutes() > 0;
    if (watch_idle && !m_filtering) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    } else if (!watch_idle && m_filtering) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }
    if (watch_idle)
        m_idle_timer.start();
    else
        m_idle_timer.stop();

    const bool watch_screen = is_enabled() && lock_on_screen_lock();
    if (watch_screen && !m_monitor) {
        m_monitor = SessionEvents::create(IS_WINDOWS, SessionEvents::Event::ScreenLock, this);
        connect(m_monitor, &SessionEvents::screen_locked, this, &AppLock::lock);
    } else if (!watch_screen && m_monitor) {
        delete m_monitor.data();
    }
}

bool AppLock::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        m_last_input = now();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppLock::check_idle()
{
    const int minutes = idle_minutes();
    if (m_locked || minutes <= 0 || !is_enabled())
        return;
    if (m_idle_hold && m_idle_hold()) {
        m_last_input = now();
        return;
    }
    if (m_last_input.secsTo(now()) >= qint64(minutes) * 60)
        lock();
}
