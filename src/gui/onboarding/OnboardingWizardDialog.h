#pragma once

// The first-run wizard's window: welcome, general and notification
// preferences, the sandbox guidance inside Flatpak, and a closing step. It
// stores nothing until Finish; closing it any other way leaves the settings
// as they were.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

class _OnboardingWizardDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(_OnboardingWizardDialog)

public:
    explicit _OnboardingWizardDialog(QWidget *parent = nullptr);

    QLabel *title_label = nullptr;
    QLabel *subtitle_label = nullptr;
    QLabel *step_label = nullptr;
    QProgressBar *step_progress = nullptr;
    QStackedWidget *stack = nullptr;
    QPushButton *back_button = nullptr;
    QPushButton *next_button = nullptr;
    QPushButton *finish_button = nullptr;

    QCheckBox *cb_start_background = nullptr;
    QCheckBox *cb_quit_in_close = nullptr;
    QCheckBox *cb_spellcheck = nullptr;
    QCheckBox *cb_start_system = nullptr;
    QCheckBox *cb_wayland = nullptr;
    QCheckBox *cb_notifications = nullptr;
    QCheckBox *cb_message_preview = nullptr;
    QCheckBox *cb_show_name = nullptr;
    QCheckBox *cb_show_photo = nullptr;
    QCheckBox *cb_donation_message = nullptr;
    // Inside Flatpak only.
    QLineEdit *override_command = nullptr;
    QPushButton *copy_command_button = nullptr;
    QPushButton *flatseal_button = nullptr;

    void _go_next();
    void _go_back();
    void _update_navigation();
    void apply_selected_settings();

private:
    QWidget *_build_welcome_step();
    QWidget *_build_general_step();
    QWidget *_build_notifications_step();
    QWidget *_build_flatpak_step();
    QWidget *_build_finish_step();
    QCheckBox *_check_box(const QString &objectName, const QString &text, const QString &key, bool fallback,
                          QWidget *parent);
};
