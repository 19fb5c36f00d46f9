#include "gui/accounts/QuietHoursEditor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

QuietHoursEditor::QuietHoursEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quiet_hours_editor"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);

    auto *times = new QHBoxLayout;
    enabled = new QCheckBox(tr("Quiet hours"), this);
    enabled->setObjectName(QStringLiteral("quiet_hours"));
    enabled->setToolTip(tr("Silences this account on the chosen days between these times"));
    // Hours and minutes: a schedule has no seconds, whatever the locale's short form says.
    const QString format = QStringLiteral("HH:mm");
    start = new QTimeEdit(this);
    start->setObjectName(QStringLiteral("quiet_start"));
    start->setDisplayFormat(format);
    start->setAccessibleName(tr("Quiet hours start"));
    end = new QTimeEdit(this);
    end->setObjectName(QStringLiteral("quiet_end"));
    end->setDisplayFormat(format);
    end->setAccessibleName(tr("Quiet hours end"));
    auto *to = new QLabel(tr("to"), this);
    to->setTextFormat(Qt::PlainText);
    times->addWidget(enabled);
    times->addStretch(1);
    times->addWidget(start);
    times->addWidget(to);
    times->addWidget(end);
    rows->addLayout(times);

    auto *week = new QHBoxLayout;
    week->setSpacing(2);
    const QLocale locale;
    for (int day = 1; day <= 7; ++day) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("quiet_day_%1").arg(day));
        button->setCheckable(true);
        button->setText(locale.dayName(day, QLocale::ShortFormat));
        button->setToolTip(locale.dayName(day, QLocale::LongFormat));
        button->setAccessibleName(button->toolTip());
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumWidth(0);
        week->addWidget(button);
        days << button;
    }
    rows->addLayout(week);

    setValue(QuietHours());
    connect(enabled, &QCheckBox::toggled, this, &QuietHoursEditor::_on_edited);
    connect(start, &QTimeEdit::timeChanged, this, &QuietHoursEditor::_on_edited);
    connect(end, &QTimeEdit::timeChanged, this, &QuietHoursEditor::_on_edited);
    for (QPushButton *button : std::as_const(days))
        connect(button, &QPushButton::toggled, this, &QuietHoursEditor::_on_edited);
}

void QuietHoursEditor::setValue(const QuietHours &hours)
{
    const QSignalBlocker a(enabled), b(start), c(end);
    enabled->setChecked(hours.enabled);
    start->setTime(hours.start);
    end->setTime(hours.end);
    for (int day = 1; day <= 7; ++day) {
        const QSignalBlocker blocker(days.at(day - 1));
        days.at(day - 1)->setChecked(hours.days.contains(day));
    }
    _follow_switch();
}

QuietHours QuietHoursEditor::value() const
{
    QuietHours hours;
    hours.enabled = enabled->isChecked();
    hours.start = start->time();
    hours.end = end->time();
    hours.days.clear();
    for (int day = 1; day <= 7; ++day) {
        if (days.at(day - 1)->isChecked())
            hours.days << day;
    }
    return hours;
}

void QuietHoursEditor::_follow_switch()
{
    // The schedule is kept while switched off, only not editable.
    const bool on = enabled->isChecked();
    start->setEnabled(on);
    end->setEnabled(on);
    for (QPushButton *button : std::as_const(days))
        button->setEnabled(on);
}

void QuietHoursEditor::_on_edited()
{
    _follow_switch();
    emit edited(value());
}
