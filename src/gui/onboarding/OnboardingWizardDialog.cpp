#include "gui/onboarding/OnboardingWizardDialog.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "environment/SetupManager.h"
#include "gui/onboarding/OnboardingDialog.h"
#include "packaging/EnvironmentManager.h"
#include "spelling/DictionariesManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel *stepTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    label->setWordWrap(true);
    return label;
}

QFrame *card(QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("OnboardingCard"));
    return frame;
}

} // namespace

_OnboardingWizardDialog::_OnboardingWizardDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("OnboardingWizard"));
    setWindowTitle(tr("Welcome to Tavelo"));
    setModal(true);
    setMinimumSize(780, 530);
    setFixedSize(780, 530);
    setContentsMargins(10, 10, 10, 10);
    setStyleSheet(QStringLiteral("QLabel#OnboardingTitle { font-size: 22px; font-weight: 700; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    title_label = new QLabel(tr("Welcome to Tavelo"), this);
    title_label->setObjectName(QStringLiteral("OnboardingTitle"));
    subtitle_label = new QLabel(tr("Quick setup for your preferred environment"), this);
    subtitle_label->setObjectName(QStringLiteral("OnboardingSubtitle"));
    step_label = new QLabel(this);
    step_label->setObjectName(QStringLiteral("step_label"));
    step_progress = new QProgressBar(this);
    step_progress->setObjectName(QStringLiteral("step_progress"));
    step_progress->setTextVisible(false);
    step_progress->setFixedHeight(8);
    stack = new QStackedWidget(this);
    stack->setObjectName(QStringLiteral("stack"));
    layout->addWidget(title_label);
    layout->addWidget(subtitle_label);
    layout->addWidget(step_label);
    layout->addWidget(step_progress);
    layout->addWidget(stack, 1);

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    back_button = new QPushButton(tr("Back"), this);
    back_button->setObjectName(QStringLiteral("back_button"));
    next_button = new QPushButton(tr("Next"), this);
    next_button->setObjectName(QStringLiteral("next_button"));
    finish_button = new QPushButton(tr("Finish"), this);
    finish_button->setObjectName(QStringLiteral("finish_button"));
    finish_button->hide();
    footer->addWidget(back_button);
    footer->addWidget(next_button);
    footer->addWidget(finish_button);
    layout->addLayout(footer);

    stack->addWidget(_build_welcome_step());
    stack->addWidget(_build_general_step());
    stack->addWidget(_build_notifications_step());
    if (SetupManager::is_flatpak())
        stack->addWidget(_build_flatpak_step());
    stack->addWidget(_build_finish_step());

    connect(back_button, &QPushButton::clicked, this, &_OnboardingWizardDialog::_go_back);
    connect(next_button, &QPushButton::clicked, this, &_OnboardingWizardDialog::_go_next);
    connect(finish_button, &QPushButton::clicked, this, &QDialog::accept);
    _update_navigation();
}

QCheckBox *_OnboardingWizardDialog::_check_box(const QString &objectName, const QString &text,
                                               const QString &key, bool fallback, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setChecked(SettingsManager::get(key, fallback).toBool());
    return box;
}

QWidget *_OnboardingWizardDialog::_build_welcome_step()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(10);
    QFrame *frame = card(step);
    auto *inner = new QVBoxLayout(frame);
    const QString environment = EnvironmentManager::text(EnvironmentManager::identify_packaging());
    auto *text = new QLabel(QStringList {tr("Let's configure Tavelo in a few steps."), QString(),
                                         tr("1) Accounts and navigation"), tr("2) General preferences"),
                                         tr("3) Notification preferences"),
                                         tr("4) Optional sandbox guidance (Flatpak only)"), QString(),
                                         tr("Environment: {}").replace(QStringLiteral("{}"), environment)}
                                .join(u'\n'),
                            frame);
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    inner->addWidget(text);
    layout->addWidget(frame);
    layout->addStretch();
    return step;
}

QWidget *_OnboardingWizardDialog::_build_general_step()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(10);
    layout->addWidget(stepTitle(tr("Personalize your experience \u00B7 General"), step));
    QFrame *frame = card(step);
    auto *grid = new QGridLayout(frame);
    cb_start_background = _check_box(QStringLiteral("cb_start_background"), tr("Start hidden in background"),
                                     SettingsKeys::SYSTEM_START_BACKGROUND, false, frame);
    cb_quit_in_close = _check_box(QStringLiteral("cb_quit_in_close"), tr("Quit app when closing the window"),
                                  SettingsKeys::SYSTEM_QUIT_IN_CLOSE, false, frame);
    cb_spellcheck = _check_box(QStringLiteral("cb_spellcheck"), tr("Enable spell checker"),
                               SettingsKeys::SYSTEM_SPELL_CHECKERS, true, frame);
    cb_start_system = _check_box(QStringLiteral("cb_start_system"), tr("Start automatically with the system"),
                                 SettingsKeys::SYSTEM_START_SYSTEM, false, frame);
    cb_wayland = _check_box(QStringLiteral("cb_wayland"), tr("Prefer Wayland (when available)"),
                            SettingsKeys::SYSTEM_WAYLAND, false, frame);
    // Inside the sandbox the window system is the sandbox's permission, not ours.
    if (SetupManager::is_flatpak()) {
        cb_wayland->setEnabled(false);
        cb_wayland->setToolTip(tr("Use Flatseal to change this mode of execution"));
    }
    int row = 0;
    for (QCheckBox *box : {cb_start_background, cb_quit_in_close, cb_spellcheck, cb_start_system, cb_wayland})
        grid->addWidget(box, row++, 0, 1, 2);
    layout->addWidget(frame);
    auto *hint = new QLabel(tr("You can change all these options later in Settings."), step);
    hint->setStyleSheet(QStringLiteral("color: #777;"));
    layout->addWidget(hint);
    layout->addStretch();
    return step;
}

QWidget *_OnboardingWizardDialog::_build_notifications_step()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(10);
    layout->addWidget(stepTitle(tr("Personalize your experience \u00B7 Notifications"), step));
    QFrame *frame = card(step);
    auto *list = new QVBoxLayout(frame);
    cb_notifications = _check_box(QStringLiteral("cb_notifications"), tr("Enable app notifications"),
                                  SettingsKeys::NOTIFICATION_APP, true, frame);
    cb_message_preview
        = _check_box(QStringLiteral("cb_message_preview"), tr("Show message content in notifications"),
                     SettingsKeys::NOTIFICATION_SHOW_MSG, true, frame);
    cb_show_name = _check_box(QStringLiteral("cb_show_name"), tr("Show contact name in notifications"),
                              SettingsKeys::NOTIFICATION_SHOW_NAME, true, frame);
    cb_show_photo = _check_box(QStringLiteral("cb_show_photo"), tr("Show contact photo in notifications"),
                               SettingsKeys::NOTIFICATION_SHOW_PHOTO, true, frame);
    cb_donation_message = _check_box(QStringLiteral("cb_donation_message"), tr("Hide donation reminders"),
                                     SettingsKeys::NOTIFICATION_DONATION_MESSAGE, false, frame);
    const QList<QCheckBox *> dependent
        = {cb_message_preview, cb_show_name, cb_show_photo, cb_donation_message};
    for (QCheckBox *box : QList<QCheckBox *> {cb_notifications} + dependent)
        list->addWidget(box);
    const auto follow = [dependent](bool on) {
        for (QCheckBox *box : dependent)
            box->setEnabled(on);
    };
    follow(cb_notifications->isChecked());
    connect(cb_notifications, &QCheckBox::toggled, this, follow);
    layout->addWidget(frame);
    layout->addStretch();
    return step;
}

QWidget *_OnboardingWizardDialog::_build_flatpak_step()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(10);
    layout->addWidget(stepTitle(tr("Flatpak sandbox permissions"), step));
    QFrame *frame = card(step);
    auto *inner = new QVBoxLayout(frame);
    auto *why = new QLabel(
        tr("If opening files, drag-and-drop or uploads fail, this is usually caused by sandbox permissions."),
        frame);
    why->setWordWrap(true);
    override_command = new QLineEdit(FLATPAK_OVERRIDE_COMMAND, frame);
    override_command->setObjectName(QStringLiteral("override_command"));
    override_command->setReadOnly(true);
    copy_command_button = new QPushButton(tr("Copy command"), frame);
    copy_command_button->setObjectName(QStringLiteral("copy_command_button"));
    flatseal_button = new QPushButton(tr("Open Flatseal page"), frame);
    flatseal_button->setObjectName(QStringLiteral("flatseal_button"));
    inner->addWidget(why);
    inner->addWidget(override_command);
    inner->addWidget(copy_command_button);
    inner->addWidget(flatseal_button);
    connect(copy_command_button, &QPushButton::clicked, this,
            [] { QApplication::clipboard()->setText(FLATPAK_OVERRIDE_COMMAND); });
    connect(flatseal_button, &QPushButton::clicked, this, &OnboardingDialog::_open_flatseal_with_fallback);
    layout->addWidget(frame);
    layout->addStretch();
    return step;
}

QWidget *_OnboardingWizardDialog::_build_finish_step()
{
    auto *step = new QWidget;
    auto *layout = new QVBoxLayout(step);
    layout->setSpacing(10);
    layout->addWidget(stepTitle(tr("Setup complete"), step));
    auto *text = new QLabel(
        tr("Your preferences were saved. You can review and change them at any time in Settings."), step);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch();
    return step;
}

void _OnboardingWizardDialog::_go_next()
{
    if (stack->currentIndex() < stack->count() - 1)
        stack->setCurrentIndex(stack->currentIndex() + 1);
    _update_navigation();
}

void _OnboardingWizardDialog::_go_back()
{
    if (stack->currentIndex() > 0)
        stack->setCurrentIndex(stack->currentIndex() - 1);
    _update_navigation();
}

void _OnboardingWizardDialog::_update_navigation()
{
    const int index = stack->currentIndex();
    const int count = stack->count();
    const bool last = index == count - 1;
    // The placeholders are filled in order, after translation.
    QString progress = tr("Step {}/{}");
    if (const qsizetype first = progress.indexOf(QStringLiteral("{}")); first >= 0)
        progress.replace(first, 2, QString::number(index + 1));
    step_label->setText(progress.replace(QStringLiteral("{}"), QString::number(count)));
    step_progress->setMaximum(count);
    step_progress->setValue(index + 1);
    back_button->setEnabled(index > 0);
    next_button->setVisible(!last);
    finish_button->setVisible(last);
    finish_button->setDefault(last);
    // Enter moves on; on the last step it finishes.
    next_button->setDefault(!last);
}

void _OnboardingWizardDialog::apply_selected_settings()
{
    SettingsManager::set(SettingsKeys::SYSTEM_START_BACKGROUND, cb_start_background->isChecked());
    SettingsManager::set(SettingsKeys::SYSTEM_QUIT_IN_CLOSE, cb_quit_in_close->isChecked());
    SettingsManager::set(SettingsKeys::SYSTEM_START_SYSTEM, cb_start_system->isChecked());
    SettingsManager::set(SettingsKeys::NOTIFICATION_APP, cb_notifications->isChecked());
    SettingsManager::set(SettingsKeys::NOTIFICATION_SHOW_MSG, cb_message_preview->isChecked());
    SettingsManager::set(SettingsKeys::NOTIFICATION_SHOW_NAME, cb_show_name->isChecked());
    SettingsManager::set(SettingsKeys::NOTIFICATION_SHOW_PHOTO, cb_show_photo->isChecked());
    SettingsManager::set(SettingsKeys::NOTIFICATION_DONATION_MESSAGE, cb_donation_message->isChecked());
    DictionariesManager::set_enabled(cb_spellcheck->isChecked());
    SettingsManager::set(SettingsKeys::SYSTEM_WAYLAND, cb_wayland->isChecked());
}
