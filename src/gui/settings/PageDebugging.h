#pragma once

// The Debugging page of the settings panel: where crash reports are kept and
// how many there are, opening and clearing that folder, resetting every
// setting, and the runtime environment report to copy into a bug report.
// Built in code: it has no form.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class PageDebugging final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageDebugging)

public:
    explicit PageDebugging(QWidget *parent = nullptr);

    QLineEdit *debug_logs_path = nullptr;
    QLabel *label_debug_logs_hint = nullptr;
    QPushButton *btn_open_debug_logs = nullptr;
    QPushButton *btn_delete_old_debug_logs = nullptr;
    QPushButton *btn_delete_all_debug_logs = nullptr;
    QPushButton *btn_reset_settings = nullptr;
    QLabel *label_runtime_hint = nullptr;
    QTextEdit *runtime_environment = nullptr;
    QPushButton *btn_refresh_runtime = nullptr;
    QPushButton *btn_copy_runtime = nullptr;

    static constexpr int OLD_REPORT_DAYS = 30;

private:
    QString crashFolder() const;
    void _refresh_debug_logs_ui();
    void _refresh_runtime_environment();
    void _handle_open_debug_logs();
    void _handle_delete_old_debug_logs();
    void _handle_delete_all_debug_logs();
    void _handle_reset_settings();
};
