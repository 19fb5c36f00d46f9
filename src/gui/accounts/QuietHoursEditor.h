#pragma once

// The quiet-hours row of an account card: on/off, a time range and the days
// it starts on. Says when the user changed any of it.

#include "accounts/QuietHours.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QTimeEdit;
class QPushButton;

class QuietHoursEditor final : public QWidget
{
    Q_OBJECT

public:
    explicit QuietHoursEditor(QWidget *parent = nullptr);

    // Shows `hours` without telling anyone.
    void setValue(const QuietHours &hours);
    QuietHours value() const;

    QCheckBox *enabled = nullptr;
    QTimeEdit *start = nullptr;
    QTimeEdit *end = nullptr;
    // Monday first, as Qt numbers the days.
    QList<QPushButton *> days;

signals:
    void edited(const QuietHours &hours);

private:
    void _follow_switch();
    void _on_edited();
};
