#include "gui/accounts/SleepChoices.h"

#include "accounts/IdleSuspension.h"

#include <QComboBox>
#include <functional>

namespace {

void fill(QComboBox *box, const QList<int> &values, int current, const std::function<QString(int)> &label)
{
    const QSignalBlocker blocker(box);
    box->clear();
    QList<int> all = values;
    if (!all.contains(current))
        all << current;
    for (const int value : std::as_const(all))
        box->addItem(label(value), value);
    box->setCurrentIndex(box->findData(current));
}

QString idleAfter(int minutes)
{
    switch (minutes) {
    case 0:
        return SleepChoices::tr("Never");
    case 15:
        return SleepChoices::tr("After 15 minutes");
    case 30:
        return SleepChoices::tr("After 30 minutes");
    case 60:
        return SleepChoices::tr("After 1 hour");
    case 240:
        return SleepChoices::tr("After 4 hours");
    default:
        return SleepChoices::tr("After {} min").replace(QStringLiteral("{}"), QString::number(minutes));
    }
}

} // namespace

void SleepChoices::fill_default(QComboBox *box, int minutes)
{
    fill(box, IdleSuspension::IDLE_CHOICES, minutes, idleAfter);
}

void SleepChoices::fill_account(QComboBox *box, int minutes)
{
    QList<int> values {IdleSuspension::FOLLOW_DEFAULT};
    values += IdleSuspension::IDLE_CHOICES;
    fill(box, values, minutes, [](int value) {
        if (value == IdleSuspension::FOLLOW_DEFAULT)
            return tr("Sleep when idle: as on the Performance page");
        if (value == 0)
            return tr("Never sleep");
        // Whole sentences: a translated fragment cannot be lower-cased into another one.
        switch (value) {
        case 15:
            return tr("Sleep after 15 minutes idle");
        case 30:
            return tr("Sleep after 30 minutes idle");
        case 60:
            return tr("Sleep after 1 hour idle");
        case 240:
            return tr("Sleep after 4 hours idle");
        default:
            return tr("Sleep after {} minutes idle").replace(QStringLiteral("{}"), QString::number(value));
        }
    });
}

void SleepChoices::fill_check(QComboBox *box, int minutes)
{
    fill(box, IdleSuspension::CHECK_CHOICES, minutes, [](int value) {
        return tr("Every {} minutes").replace(QStringLiteral("{}"), QString::number(value));
    });
}

void SleepChoices::fill_memory_cap(QComboBox *box, int megabytes)
{
    fill(box, IdleSuspension::MEMORY_CAP_CHOICES, megabytes, [](int value) {
        if (value == 0)
            return tr("No limit");
        if (value % 1024 == 0)
            return tr("{} GB").replace(QStringLiteral("{}"), QString::number(value / 1024));
        return tr("{} MB").replace(QStringLiteral("{}"), QString::number(value));
    });
}

QString SleepChoices::ringing_note()
{
    return tr("A sleeping account cannot ring: calls reach it only while it is awake. "
              "A call keeps its account awake.");
}
