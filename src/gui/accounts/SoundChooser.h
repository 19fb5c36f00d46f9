#pragma once

// The notification-sound row of an account card: the desktop's default
// sound, none, or a sound file the user picks.

#include "services/NotificationSound.h"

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

private:
    void _show();
    void _on_kind_chosen(int index);
    // Asks for a file; a chosen one becomes the sound, a cancel changes nothing.
    void _choose_file();

    NotificationSound m_sound;
};
