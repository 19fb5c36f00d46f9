#include "accounts/DoNotDisturb.h"

#include "accounts/QuietHours.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "models/User.h"

#include <QCoreApplication>

namespace {

// A timer armed for days drifts with a suspended machine or a changed clock;
// looking again every quarter of an hour keeps the icons right regardless.
constexpr qint64 LONGEST_WAIT_MS = 15 * 60 * 1000;

} // namespace

DoNotDisturb *DoNotDisturb::instance()
{
    // Owned by the application object, so its timer goes with it.
    static DoNotDisturb *monitor = new DoNotDisturb(QCoreApplication::instance());
    return monitor;
}

DoNotDisturb::DoNotDisturb(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DoNotDisturb::_on_timeout);
}

QDateTime DoNotDisturb::now() const
{
    return m_clock();
}

bool DoNotDisturb::in_quiet_hours(const QString &accountId) const
{
    return QuietHours::load(accountId).covers(now());
}

bool DoNotDisturb::silenced(const QString &accountId) const
{
    if (!SettingsManager::get(SettingsKeys::account_notification(accountId), true).toBool())
        return true;
    return in_quiet_hours(accountId);
}

void DoNotDisturb::set_clock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); });
    reschedule();
}

void DoNotDisturb::reschedule()
{
    const QDateTime current = now();
    QDateTime next;
    for (const UserPtr &user : User::select()) {
        const QDateTime change = QuietHours::load(user->id()).next_change(current);
        if (change.isValid() && (!next.isValid() || change < next))
            next = change;
    }
    m_due = next;
    if (!next.isValid()) {
        m_timer.stop();
        return;
    }
    // A moment past the boundary, so the schedule reads the new state.
    const qint64 wait = qBound<qint64>(0, current.msecsTo(next) + 50, LONGEST_WAIT_MS);
    m_timer.start(int(wait));
}

void DoNotDisturb::_on_timeout()
{
    const bool passed = m_due.isValid() && now() >= m_due;
    reschedule();
    if (passed)
        emit changed();
}
