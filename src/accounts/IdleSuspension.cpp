#include "accounts/IdleSuspension.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"

#include <algorithm>

using namespace std::chrono;

const QList<int> IdleSuspension::IDLE_CHOICES = {0, 15, 30, 60, 240};
const QList<int> IdleSuspension::CHECK_CHOICES = {5, 15, 30};
const QList<int> IdleSuspension::MEMORY_CAP_CHOICES = {0, 1024, 2048, 4096, 8192};

QString IdleSuspension::idle_key(const QString &accountId)
{
    return SettingsKeys::account_suspend_after(accountId);
}

int IdleSuspension::account_choice(const QString &accountId)
{
    const int minutes = SettingsManager::getInt(idle_key(accountId), FOLLOW_DEFAULT);
    return minutes < 0 ? FOLLOW_DEFAULT : minutes;
}

int IdleSuspension::default_minutes()
{
    return std::max(0, SettingsManager::getInt(SettingsKeys::PERFORMANCE_SUSPEND_AFTER, 0));
}

int IdleSuspension::idle_minutes(const QString &accountId)
{
    const int own = account_choice(accountId);
    return own == FOLLOW_DEFAULT ? default_minutes() : own;
}

int IdleSuspension::check_minutes()
{
    return std::max(1, SettingsManager::getInt(SettingsKeys::PERFORMANCE_SUSPEND_CHECK, 15));
}

int IdleSuspension::memory_cap_mb()
{
    return std::max(0, SettingsManager::getInt(SettingsKeys::PERFORMANCE_SUSPEND_MEMORY_CAP, 0));
}

IdleSuspension::IdleSuspension(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IdleSuspension::check);
}

void IdleSuspension::set_clock(Clock clock)
{
    m_clock = std::move(clock);
    const QDateTime start = now();
    for (Entry &entry : m_entries) {
        if (entry.state == State::Awake)
            entry.idleSince = start;
    }
    schedule();
}

void IdleSuspension::set_timing(const Timing &timing)
{
    m_timing = timing;
    schedule();
}

void IdleSuspension::set_busy_check(std::function<bool(const QString &)> busy)
{
    m_busy = std::move(busy);
}

void IdleSuspension::set_call_check(std::function<bool(const QString &)> in_call)
{
    m_in_call = std::move(in_call);
}

void IdleSuspension::set_memory_probe(std::function<qint64()> probe)
{
    m_memory = std::move(probe);
}

QDateTime IdleSuspension::now() const
{
    return m_clock();
}

void IdleSuspension::track(const QString &accountId)
{
    if (accountId.isEmpty() || m_entries.contains(accountId))
        return;
    Entry entry;
    entry.idleSince = now();
    m_entries.insert(accountId, entry);
    schedule();
}

void IdleSuspension::forget(const QString &accountId)
{
    m_entries.remove(accountId);
    if (m_shown == accountId)
        m_shown.clear();
}

void IdleSuspension::set_shown(const QString &accountId)
{
    if (m_shown == accountId)
        return;
    const QDateTime moment = now();
    // Idle time counts from the moment an account leaves the screen.
    if (auto previous = m_entries.find(m_shown); previous != m_entries.end())
        previous->idleSince = moment;
    m_shown = accountId;
    if (auto shown = m_entries.find(accountId); shown != m_entries.end()) {
        shown->idleSince = moment;
        wake(accountId);
    }
    schedule();
}

void IdleSuspension::wake(const QString &accountId)
{
    auto entry = m_entries.find(accountId);
    if (entry == m_entries.end() || entry->state == State::Awake)
        return;
    // A check whose client had loaded knows the count; one woken from sleep
    // or mid-load reports it as the client loads.
    if (entry->state == State::Checking && entry->loadedAt.isValid())
        emit count_settled(accountId);
    entry->state = State::Awake;
    entry->byHand = false;
    entry->asleepSince = QDateTime();
    entry->idleSince = now();
    emit state_changed(accountId);
    emit wake_requested(accountId, false);
    schedule();
}

bool IdleSuspension::sleep_now(const QString &accountId)
{
    auto entry = m_entries.find(accountId);
    if (entry == m_entries.end())
        return false;
    if (entry->state != State::Asleep) {
        if (!mayRest(accountId))
            return false;
        entry->byHand = true;
        suspend(accountId, *entry);
        schedule();
    }
    // The container may have found it could not sleep after all and woken
    // it again.
    entry = m_entries.find(accountId);
    return entry != m_entries.end() && entry->state == State::Asleep;
}

void IdleSuspension::note_loaded(const QString &accountId)
{
    auto entry = m_entries.find(accountId);
    if (entry == m_entries.end() || entry->state != State::Checking)
        return;
    entry->loadedAt = now();
    schedule();
}

void IdleSuspension::note_count(const QString &accountId)
{
    auto entry = m_entries.find(accountId);
    if (entry == m_entries.end() || entry->state == State::Asleep)
        return;
    entry->countChangedAt = now();
    if (entry->state == State::Checking)
        schedule();
}

IdleSuspension::State IdleSuspension::state(const QString &accountId) const
{
    return m_entries.value(accountId).state;
}

QDateTime IdleSuspension::asleep_since(const QString &accountId) const
{
    return m_entries.value(accountId).asleepSince;
}

QDateTime IdleSuspension::checked_at(const QString &accountId) const
{
    return m_entries.value(accountId).checkedAt;
}

bool IdleSuspension::mayRest(const QString &accountId) const
{
    return accountId != m_shown && !(m_busy && m_busy(accountId)) && !in_call(accountId);
}

void IdleSuspension::suspend(const QString &accountId, Entry &entry)
{
    const QDateTime moment = now();
    entry.state = State::Asleep;
    // Checks in between do not count as the user looking.
    if (!entry.asleepSince.isValid())
        entry.asleepSince = moment;
    entry.nextCheck = moment.addSecs(qint64(check_minutes()) * 60);
    emit state_changed(accountId);
    emit suspend_requested(accountId);
}

void IdleSuspension::finishCheck(const QString &accountId, Entry &entry)
{
    const QDateTime moment = now();
    // A client that never loaded (no connection) said nothing worth showing.
    if (entry.loadedAt.isValid()) {
        entry.checkedAt = moment;
        emit count_settled(accountId);
    }
    const bool wanted = entry.byHand || idle_minutes(accountId) > 0
        || (memory_cap_mb() > 0 && account_choice(accountId) != 0);
    if (wanted && mayRest(accountId)) {
        suspend(accountId, entry);
        return;
    }
    // Busy now (a download began during the check), or no longer meant to
    // sleep: it stays awake and its idle time starts again.
    entry.state = State::Awake;
    entry.byHand = false;
    entry.asleepSince = QDateTime();
    entry.idleSince = moment;
    emit state_changed(accountId);
}

void IdleSuspension::check()
{
    const QDateTime moment = now();
    const int capMb = memory_cap_mb();
    // Signals below may reach code that changes the accounts; walk a copy of the names.
    const QStringList ids = m_entries.keys();
    for (const QString &id : ids) {
        auto entry = m_entries.find(id);
        if (entry == m_entries.end())
            continue;
        switch (entry->state) {
        case State::Awake: {
            const int minutes = idle_minutes(id);
            if (minutes > 0 && mayRest(id) && entry->idleSince.msecsTo(moment) >= qint64(minutes) * 60000)
                suspend(id, *entry);
            break;
        }
        case State::Asleep:
            if (!entry->byHand && idle_minutes(id) == 0 && (capMb == 0 || account_choice(id) == 0)) {
                // Set to never while asleep: the user wants it running.
                wake(id);
            } else if (entry->nextCheck.isValid() && moment >= entry->nextCheck) {
                entry->state = State::Checking;
                entry->checkStarted = moment;
                entry->loadedAt = QDateTime();
                entry->countChangedAt = moment;
                emit state_changed(id);
                emit wake_requested(id, true);
            }
            break;
        case State::Checking: {
            const bool settled = entry->loadedAt.isValid()
                && std::max(entry->loadedAt, entry->countChangedAt).msecsTo(moment)
                    >= m_timing.settle.count();
            if (settled || entry->checkStarted.msecsTo(moment) >= m_timing.limit.count())
                finishCheck(id, *entry);
            break;
        }
        }
    }
    if (capMb > 0)
        suspendForMemory();
    schedule();
}

void IdleSuspension::suspendForMemory()
{
    if (!m_memory)
        return;
    const qint64 used = m_memory();
    if (used < 0 || used <= qint64(memory_cap_mb()) * 1024)
        return;
    // One at a time, the one idle longest: the engine frees a discarded
    // page's memory a moment later, and the next check sees whether that was
    // enough.
    QString longest;
    QDateTime since;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        if (entry->state != State::Awake || account_choice(entry.key()) == 0 || !mayRest(entry.key()))
            continue;
        if (longest.isEmpty() || entry->idleSince < since) {
            longest = entry.key();
            since = entry->idleSince;
        }
    }
    if (!longest.isEmpty())
        suspend(longest, m_entries[longest]);
}

void IdleSuspension::schedule()
{
    const QDateTime moment = now();
    qint64 wait = m_timing.poll.count();
    const auto dueIn = [&](const QDateTime &due) {
        if (due.isValid())
            wait = std::min(wait, std::max<qint64>(0, moment.msecsTo(due)));
    };
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        switch (entry->state) {
        case State::Awake:
            if (const int minutes = idle_minutes(entry.key()); minutes > 0 && entry.key() != m_shown)
                dueIn(entry->idleSince.addSecs(qint64(minutes) * 60));
            break;
        case State::Asleep:
            dueIn(entry->nextCheck);
            break;
        case State::Checking:
            dueIn(entry->checkStarted.addMSecs(m_timing.limit.count()));
            if (entry->loadedAt.isValid())
                dueIn(std::max(entry->loadedAt, entry->countChangedAt).addMSecs(m_timing.settle.count()));
            break;
        }
    }
    m_timer.start(int(wait));
}
