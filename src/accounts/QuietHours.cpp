/*
 * Stores an account's weekly schedule and works out whether a moment falls in it and when that
 * next changes. next_change has no rules of its own: it tries possible boundaries and asks covers
 * about each, so the two cannot disagree. A new kind of boundary in covers therefore needs a
 * matching candidate in next_change.
 */
#include "accounts/QuietHours.h"

#include "compat/DateTimes.h"
#include "config/SettingsManager.h"

#include <algorithm>

namespace {

// Whole minutes only: a start of 22:00:30 would come back as 22:00.
const QString TIME_FORMAT = QStringLiteral("HH:mm");

QString key(const QString &accountId, const char *name)
{
    return accountId + u'/' + QLatin1String(name);
}

QTime readTime(const QString &accountId, const char *name, QTime fallback)
{
    const QTime stored = QTime::fromString(
        SettingsManager::get(key(accountId, name), fallback.toString(TIME_FORMAT)).toString(), TIME_FORMAT);
    // Text that is no time, such as "25:00", gives the fallback too, not just a missing key.
    return stored.isValid() ? stored : fallback;
}

} // namespace

QuietHours QuietHours::load(const QString &accountId)
{
    QuietHours hours;
    hours.enabled = SettingsManager::get(key(accountId, "quiet_hours"), false).toBool();
    // A missing key keeps the default of all seven days, while a stored empty list means no day at
    // all.
    if (SettingsManager::contains(key(accountId, "quiet_days"))) {
        hours.days.clear();
        // Stored as text ("1,2,3") so the file stays readable; anything else
        // in it is ignored rather than trusted.
        const QString stored = SettingsManager::getStringList(key(accountId, "quiet_days")).join(u',');
        for (const QString &part : stored.split(u',', Qt::SkipEmptyParts)) {
            bool number = false;
            const int day = part.trimmed().toInt(&number);
            // "3, 1,3,9,x" leaves 3 and 1: the second 3 is a duplicate, 9 is out of range and x is
            // no number.
            if (number && day >= 1 && day <= 7 && !hours.days.contains(day))
                hours.days.append(day);
        }
        // operator== compares the days in order, so the same days must come out in the same order.
        std::sort(hours.days.begin(), hours.days.end());
    }
    hours.start = readTime(accountId, "quiet_start", hours.start);
    hours.end = readTime(accountId, "quiet_end", hours.end);
    return hours;
}

void QuietHours::save(const QString &accountId) const
{
    QStringList dayTexts;
    for (int day : days)
        dayTexts << QString::number(day);
    SettingsManager::set(key(accountId, "quiet_hours"), enabled);
    SettingsManager::set(key(accountId, "quiet_days"), dayTexts.join(u','));
    SettingsManager::set(key(accountId, "quiet_start"), start.toString(TIME_FORMAT));
    SettingsManager::set(key(accountId, "quiet_end"), end.toString(TIME_FORMAT));
}

QStringList QuietHours::keys(const QString &accountId)
{
    return {key(accountId, "quiet_hours"), key(accountId, "quiet_days"), key(accountId, "quiet_start"),
            key(accountId, "quiet_end")};
}

bool QuietHours::covers(const QDateTime &now) const
{
    if (!enabled || days.isEmpty() || !now.isValid())
        return false;
    const QDate today = now.date();
    const QTime time = now.time();
    // Must come before the midnight test, which also holds for equal times: 22:00 to 22:00 on a
    // Friday would then run into Saturday evening instead of covering Friday from midnight to
    // midnight.
    if (start == end)
        return startsOn(today);
    // The start is included and the end is not: 13:00 to 14:00 covers 13:00 but no longer 14:00.
    if (!crossesMidnight())
        return startsOn(today) && time >= start && time < end;
    // The evening part belongs to today's period, the morning part to the one
    // that started yesterday.
    return (startsOn(today) && time >= start) || (startsOn(today.addDays(-1)) && time < end);
}

QDateTime QuietHours::next_change(const QDateTime &now) const
{
    if (!enabled || days.isEmpty() || !now.isValid())
        return QDateTime();
    const bool current = covers(now);
    // Every boundary within the next eight days, in order: a week holds every
    // pattern, and a period that began yesterday may end tomorrow.
    QList<QDateTime> candidates;
    for (int offset = 0; offset <= 8; ++offset) {
        const QDate date = now.date().addDays(offset);
        // Midnight is a candidate because a schedule with equal start and end changes there, not
        // at its start time.
        candidates << compat::dateTimeLike(now, date, start) << compat::dateTimeLike(now, date, end)
                   << compat::dateTimeLike(now, date, QTime(0, 0));
    }
    // Each day adds its start, end and midnight in that order, for example 22:00, 07:00, 00:00;
    // the first match is the earliest only once they are sorted.
    std::sort(candidates.begin(), candidates.end());
    for (const QDateTime &candidate : std::as_const(candidates)) {
        // Not every boundary changes the answer: midnight inside a 22:00 to 07:00 period is still
        // covered and is skipped.
        if (candidate > now && covers(candidate) != current)
            return candidate;
    }
    // Also reached by an enabled schedule that silences all seven days whole, as no boundary ever
    // changes its answer.
    return QDateTime();
}

bool QuietHours::operator==(const QuietHours &other) const
{
    return enabled == other.enabled && days == other.days && start == other.start && end == other.end;
}
