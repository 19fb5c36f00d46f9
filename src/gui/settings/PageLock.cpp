#include "gui/settings/PageLock.h"

#include "lock/AppLock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace {

QLineEdit *password_field(const QString &name, const QString &label, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setEchoMode(QLineEdit::Password);
    field->setAccessibleName(label);
    return field;
}

QString idle_label(int minutes)
{
    if (minutes == 0)
        return PageLock::tr("Never");
    if (minutes == 60)
        return PageLock::tr("After 1 hour");
    if (minutes == 1)
        return PageLock::tr("After 1 minute");
    return PageLock::tr("After {} minutes").replace(QStringLiteral("{}"), QString::number(minutes));
}

} // namespace

PageLock::PageLock(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PageLock"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(9);

    auto *title = new QLabel(tr("App lock"), this);
    QFont bold = title->font();
    bold.setPointSize(11);
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);

    auto *explanation = new QLabel(
        tr("Locked, Tavelo hides every account behind a password: from people at this computer, from "
           "screenshots and from screen sharing. Messages still arrive, with notifications that show no "
           "sender and no text. The lock does not encrypt the accounts' data on disk."),
        this);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    auto *password_group = new QGroupBox(tr("Password"), this);
    auto *form = new QFormLayout(password_group);
    state = new QLabel(password_group);
    state->setObjectName(QStringLiteral("lock_state"));
    form->addRow(state);
    current_password
        = password_field(QStringLiteral("current_password"), tr("Current password"), password_group);
    form->addRow(tr("Current password"), current_password);
    new_password = password_field(QStringLiteral("new_password"), tr("New password"), password_group);
    form->addRow(tr("New password"), new_password);
    repeat_password
        = password_field(QStringLiteral("repeat_password"), tr("New password again"), password_group);
    form->addRow(tr("New password again"), repeat_password);
    auto *buttons = new QHBoxLayout;
    btn_set_password = new QPushButton(password_group);
    btn_set_password->setObjectName(QStringLiteral("btn_set_password"));
    btn_remove_password = new QPushButton(tr("Turn the lock off"), password_group);
    btn_remove_password->setObjectName(QStringLiteral("btn_remove_password"));
    btn_lock_now = new QPushButton(tr("Lock now"), password_group);
    btn_lock_now->setObjectName(QStringLiteral("btn_lock_now"));
    buttons->addWidget(btn_set_password);
    buttons->addWidget(btn_remove_password);
    buttons->addStretch(1);
    buttons->addWidget(btn_lock_now);
    form->addRow(buttons);
    status = new QLabel(password_group);
    status->setObjectName(QStringLiteral("lock_status"));
    status->setWordWrap(true);
    form->addRow(status);
    column->addWidget(password_group);

    options = new QGroupBox(tr("Lock by itself"), this);
    auto *option_rows = new QFormLayout(options);
    at_start = new QCheckBox(tr("When Tavelo starts"), options);
    at_start->setObjectName(QStringLiteral("lock_at_start"));
    option_rows->addRow(at_start);
    idle_minutes = new QComboBox(options);
    idle_minutes->setObjectName(QStringLiteral("lock_idle_minutes"));
    for (int minutes : AppLock::IDLE_CHOICES)
        idle_minutes->addItem(idle_label(minutes), minutes);
    option_rows->addRow(tr("With no input"), idle_minutes);
    on_screen_lock = new QCheckBox(tr("When the desktop locks the screen"), options);
    on_screen_lock->setObjectName(QStringLiteral("lock_on_screen_lock"));
    option_rows->addRow(on_screen_lock);
    show_counts = new QCheckBox(tr("Show unread counts while locked"), options);
    show_counts->setObjectName(QStringLiteral("lock_show_counts"));
    option_rows->addRow(show_counts);
    column->addWidget(options);
    column->addStretch(1);

    AppLock *lock = AppLock::instance();
    connect(btn_set_password, &QPushButton::clicked, this, &PageLock::set_password);
    connect(btn_remove_password, &QPushButton::clicked, this, &PageLock::remove_password);
    connect(btn_lock_now, &QPushButton::clicked, lock, &AppLock::lock);
    connect(at_start, &QCheckBox::toggled, lock, &AppLock::set_lock_at_start);
    connect(on_screen_lock, &QCheckBox::toggled, lock, &AppLock::set_lock_on_screen_lock);
    connect(show_counts, &QCheckBox::toggled, lock, &AppLock::set_show_counts);
    connect(idle_minutes, &QComboBox::activated, this,
            [this, lock](int index) { lock->set_idle_minutes(idle_minutes->itemData(index).toInt()); });
    connect(lock, &AppLock::password_changed, this, &PageLock::answered);
    load();
}

void PageLock::load()
{
    const AppLock *lock = AppLock::instance();
    const bool enabled = lock->is_enabled();
    state->setText(enabled ? tr("The lock is on.") : tr("The lock is off: choose a password to turn it on."));
    current_password->setEnabled(enabled);
    btn_set_password->setText(enabled ? tr("Change password") : tr("Turn the lock on"));
    btn_remove_password->setEnabled(enabled);
    btn_lock_now->setEnabled(enabled);
    options->setEnabled(enabled);
    const QSignalBlocker blockers[] = {QSignalBlocker(at_start), QSignalBlocker(on_screen_lock),
                                       QSignalBlocker(show_counts), QSignalBlocker(idle_minutes)};
    at_start->setChecked(lock->lock_at_start());
    on_screen_lock->setChecked(lock->lock_on_screen_lock());
    show_counts->setChecked(lock->show_counts());
    idle_minutes->setCurrentIndex(qMax(0, idle_minutes->findData(lock->idle_minutes())));
}

void PageLock::set_password()
{
    const AppLock *lock = AppLock::instance();
    if (m_pending != Pending::None || lock->is_checking())
        return;
    if (new_password->text().isEmpty()) {
        status->setText(tr("Type the new password in both fields."));
        return;
    }
    if (new_password->text() != repeat_password->text()) {
        status->setText(tr("The two new passwords differ."));
        return;
    }
    if (lock->is_enabled() && current_password->text().isEmpty()) {
        status->setText(tr("Type the current password first."));
        return;
    }
    m_pending = Pending::Set;
    m_had_password = lock->is_enabled();
    status->setText(tr("Saving…"));
    AppLock::instance()->set_password(current_password->text(), new_password->text());
}

void PageLock::remove_password()
{
    const AppLock *lock = AppLock::instance();
    if (m_pending != Pending::None || lock->is_checking() || !lock->is_enabled())
        return;
    if (current_password->text().isEmpty()) {
        status->setText(tr("Type the current password first."));
        return;
    }
    m_pending = Pending::Remove;
    m_had_password = true;
    status->setText(tr("Checking…"));
    AppLock::instance()->remove_password(current_password->text());
}

void PageLock::answered(bool done)
{
    const Pending pending = std::exchange(m_pending, Pending::None);
    if (pending == Pending::None)
        return;
    const int wait = AppLock::instance()->seconds_to_wait();
    if (done) {
        status->setText(pending == Pending::Set ? tr("The password is set.") : tr("The lock is off."));
        for (QLineEdit *field : {current_password, new_password, repeat_password})
            field->clear();
    } else if (!m_had_password) {
        status->setText(tr("The password could not be kept. Try again."));
    } else if (wait > 0) {
        status->setText(tr("Too many wrong passwords. Try again in {} s.")
                            .replace(QStringLiteral("{}"), QString::number(wait)));
    } else {
        status->setText(tr("The current password is wrong."));
        current_password->clear();
        current_password->setFocus(Qt::OtherFocusReason);
    }
    load();
}
