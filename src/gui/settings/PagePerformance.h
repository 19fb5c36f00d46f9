#pragma once

// The Performance page of the settings panel: each account's state and
// memory now, then HTTP cache, GPU use, process model, JavaScript heap and a
// few page behaviours. The settings are only stored; the engine takes them
// up when it is next set up.

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace Ui {
class PagePerformance;
}
class AccountMemoryTable;
class ApplicationWindow;

class PagePerformance final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePerformance)

public:
    explicit PagePerformance(ApplicationWindow *application = nullptr, QWidget *parent = nullptr);
    ~PagePerformance() override;

    static const QStringList CACHE_TYPES;
    // Key -> default, as "Restore defaults" writes them.
    static const QList<QPair<QString, QVariant>> &_default_settings();

    Ui::PagePerformance *ui;
    // Only where the page knows the account container.
    AccountMemoryTable *accounts_table = nullptr;

private:
    void _load_settings();
    void _connect_signals();
    void _set_tool_tips();
    void _restore_defaults();
    // Sleep settings act at once: the running program looks at them now
    // rather than at its next regular look.
    void apply_sleep_settings();

    ApplicationWindow *m_application;
};
