#pragma once

// The notification-sound row of an account card: the desktop's default
// sound, none, or a sound file the user picks.

#include "accounts/NotificationSound.h"

#include <QWidget>

class QComboBox;
class QPushButton;

class SoundChooser final : public QWidget
{
    Q_OBJECT

public:
    explicit SoundChooser(QWidget *parent = nullptr);

    void setValue(const NotificationSound &sound);
    NotificationSound value() const { return m_sound; }

    QComboBox *selector = nullptr;
    QPushButton *file = nullptr;

signals:
    void edited(const NotificationSound &sound);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _show();
    // The file's name, shortened in the middle to the button's width: a long
    // name would otherwise widen the whole card.
    void _fit_file_name();
    void _on_kind_chosen(int index);
    // Asks for a file; a chosen one becomes the sound, a cancel changes nothing.
    void _choose_file();

    NotificationSound m_sound;
    QString m_file_name;
};
