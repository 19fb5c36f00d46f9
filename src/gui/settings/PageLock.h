#pragma once

// The App lock page of the settings panel: turning the lock on with a
// password typed twice, changing it or turning the lock off (each asking for
// the current one), and when the program locks by itself. Built in code: it
// has no form.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class PageLock final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageLock)

public:
    explicit PageLock(QWidget *parent = nullptr);

    QLabel *state = nullptr;
    QLineEdit *current_password = nullptr;
    QLineEdit *new_password = nullptr;
    QLineEdit *repeat_password = nullptr;
    QPushButton *btn_set_password = nullptr;
    QPushButton *btn_remove_password = nullptr;
    QPushButton *btn_lock_now = nullptr;
    // The outcome of the last change, or why it was not made.
    QLabel *status = nullptr;
    QGroupBox *options = nullptr;
    QCheckBox *at_start = nullptr;
    QComboBox *idle_minutes = nullptr;
    QCheckBox *on_screen_lock = nullptr;
    QCheckBox *show_counts = nullptr;

private:
    void set_password();
    void remove_password();
    void answered(bool done);
    void load();

    enum class Pending { None, Set, Remove };
    Pending m_pending = Pending::None;
    // Whether the change under way had to name the current password.
    bool m_had_password = false;
};
