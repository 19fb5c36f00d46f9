#pragma once

// An account's weekly do-not-disturb schedule: the days it applies to and a
// time range that may cross midnight (22:00 to 07:00 on a Friday silences
// Friday night until Saturday morning). Stored beside the account's other
// per-account keys.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

class QuietHours final
{
public:
    bool enabled = false;
    // Qt's day numbers, Monday 1 to Sunday 7: the days a period starts on.
    QList<int> days {1, 2, 3, 4, 5, 6, 7};
    QTime start {22, 0};
    QTime end {7, 0};

    static QuietHours load(const QString &accountId);
    void save(const QString &accountId) const;
    // The keys a schedule is stored under, for those who clean up after an account.
    static QStringList keys(const QString &accountId);

    // Whether the schedule silences the account at `now`. A range whose start
    // equals its end silences its days whole.
    bool covers(const QDateTime &now) const;
    // The first moment after `now` at which `covers` changes, or an invalid
    // time when it never does (switched off, or no day chosen).
    QDateTime next_change(const QDateTime &now) const;

    bool operator==(const QuietHours &other) const;

private:
    bool startsOn(const QDate &date) const { return days.contains(date.dayOfWeek()); }
    bool crossesMidnight() const { return end <= start; }
};
