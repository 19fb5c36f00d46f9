#pragma once

// Whether an account is silenced right now: by hand (its notification switch)
// or by its quiet hours. Watches every schedule and says when a period starts
// or ends, so icons follow without a restart. The clock can be replaced, so
// tests can stand at any hour of any day.

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

class DoNotDisturb final : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static DoNotDisturb *instance();

    // Silenced by hand or by schedule.
    bool silenced(const QString &accountId) const;
    // Silenced by its quiet hours at this moment.
    bool in_quiet_hours(const QString &accountId) const;
    QDateTime now() const;

    void set_clock(Clock clock);
    // Looks at every account's schedule again; call after changing one.
    void reschedule();

signals:
    // Some account's quiet hours began or ended.
    void changed();

private:
    explicit DoNotDisturb(QObject *parent = nullptr);
    void _on_timeout();

    Clock m_clock;
    QTimer m_timer;
    // The boundary the timer waits for.
    QDateTime m_due;
};
