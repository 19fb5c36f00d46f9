#pragma once

// Asks which screen or window a page may share in a call: the screens and the
// windows by name, "Share" and "Cancel". It answers the page's request when
// it closes, and declines for the user when it goes without an answer.

#include "compat/engine/DesktopMediaChoice.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class ScreenPicker final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenPicker)

public:
    // `title` names who asks (the account's label); the lists hold the
    // choice's names.
    ScreenPicker(const QString &title, compat::DesktopMediaChoice choice, QWidget *parent = nullptr);
    ~ScreenPicker() override;

    // Shows a picker for `choice` without waiting for it (the engine goes on
    // meanwhile); it answers the choice as it closes, deletes itself, and
    // closes unanswered should the page go first.
    static ScreenPicker *ask(QWidget *parent, const QString &title, compat::DesktopMediaChoice choice);

    QListWidget *screen_list = nullptr;
    QListWidget *window_list = nullptr;
    QPushButton *btn_share = nullptr;

private:
    QListWidget *add_list(const QString &heading, const QStringList &names, const QString &name);
    // One source chosen at a time, in either list.
    void on_selection_changed(QListWidget *list);
    // The list's selected row, or -1.
    static int chosen_row(const QListWidget *list);
    void answer(bool share);

    compat::DesktopMediaChoice m_choice;
    bool m_answered = false;
};
