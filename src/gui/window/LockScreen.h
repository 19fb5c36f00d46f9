#pragma once

// What the window shows while the program is locked, in place of the
// accounts: the program's icon, a password field and Unlock, how long a
// wrong answer makes the next one wait, and each account's unread count
// when the user chose to see them.

#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class LockScreen final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockScreen)

public:
    // The names and counts come from the account states.
    explicit LockScreen(QWidget *parent = nullptr);

    QLineEdit *password = nullptr;
    QPushButton *btn_unlock = nullptr;
    // A wrong answer, or the count-down before the next one.
    QLabel *message = nullptr;
    // One line per account with unread messages, while they may be shown.
    QWidget *counts = nullptr;

    // The field ready for typing, any earlier answer forgotten.
    void prepare();
    void refresh_counts();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void submit();
    void refused(int seconds_to_wait);
    void tick();

    QVBoxLayout *m_count_rows = nullptr;
    QTimer m_countdown;
};
