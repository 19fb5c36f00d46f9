#pragma once

// Each account's state and the memory of its page's renderer, with the
// program's total, refreshed every few seconds while the table is on screen;
// a button per account puts it to sleep now or wakes it.

#include "accounts/MemorySampler.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

class Browser;
class QLabel;
class QPushButton;
class QTableWidget;
class WebView;

class AccountMemoryTable final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountMemoryTable)

public:
    static constexpr std::chrono::seconds REFRESH {3};
    enum Column { NameColumn, StateColumn, MemoryColumn, ActionColumn, ColumnCount };

    explicit AccountMemoryTable(Browser *container, QWidget *parent = nullptr);

    QTableWidget *table = nullptr;
    QLabel *total_label = nullptr;
    QLabel *status_label = nullptr;

    // The states now and a new measurement (shown when it arrives).
    void refresh();
    bool refreshing() const { return m_timer.isActive(); }
    QPushButton *action_button(int row) const;

signals:
    // A measurement reached the table.
    void refreshed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild_rows();
    void show_states();
    void show_memory(const MemorySampler::Sample &sample);
    void act(const QString &accountId);
    void fit_height();
    QList<WebView *> views() const;
    QString memory_text(const WebView *view) const;

    QPointer<Browser> m_container;
    MemorySampler *m_sampler;
    QTimer m_timer;
    QStringList m_ids;
    // The renderer each awake account had at the last measurement.
    QHash<QString, qint64> m_pids;
    std::optional<MemorySampler::Sample> m_sample;
};
