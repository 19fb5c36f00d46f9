#include "gui/window/LockScreen.h"

#include "accounts/AccountStates.h"
#include "lock/AppLock.h"
#include "resources/TrayIcon.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LockScreen::LockScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("lock_screen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);

    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(TrayIcon::getIcon().pixmap(96, 96));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAccessibleName(tr("Tavelo"));
    column->addWidget(icon);

    auto *title = new QLabel(tr("Tavelo is locked"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont bigger = title->font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    title->setFont(bigger);
    column->addWidget(title);

    password = new QLineEdit(this);
    password->setObjectName(QStringLiteral("lock_password"));
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(tr("Password"));
    password->setAccessibleName(tr("Password"));
    password->setMinimumWidth(260);
    column->addWidget(password);

    btn_unlock = new QPushButton(tr("Unlock"), this);
    btn_unlock->setObjectName(QStringLiteral("btn_unlock"));
    btn_unlock->setDefault(true);
    column->addWidget(btn_unlock);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("lock_message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);

    counts = new QWidget(this);
    counts->setObjectName(QStringLiteral("lock_counts"));
    m_count_rows = new QVBoxLayout(counts);
    m_count_rows->setContentsMargins(0, 12, 0, 0);
    column->addWidget(counts);

    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(column);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(2);

    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &LockScreen::tick);
    connect(password, &QLineEdit::returnPressed, this, &LockScreen::submit);
    connect(btn_unlock, &QPushButton::clicked, this, &LockScreen::submit);

    AppLock *lock = AppLock::instance();
    connect(lock, &AppLock::unlock_refused, this, &LockScreen::refused);
    connect(lock, &AppLock::unlocked, this, &LockScreen::tick);
    AccountStates *states = AccountStates::instance();
    connect(states, &AccountStates::visibility_changed, this, &LockScreen::refresh_counts);
    connect(states, &AccountStates::listed, this, &LockScreen::refresh_counts);
    connect(states, &AccountStates::changed, this, [this](const QString &, AccountStates::What what) {
        if (what == AccountStates::What::Count || what == AccountStates::What::Label)
            refresh_counts();
    });
    refresh_counts();
}

void LockScreen::prepare()
{
    password->clear();
    message->clear();
    // A wait left from before (a restart) is shown at once.
    tick();
    refresh_counts();
}

void LockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (password->isEnabled())
        password->setFocus(Qt::OtherFocusReason);
}

void LockScreen::submit()
{
    AppLock *lock = AppLock::instance();
    if (lock->is_checking() || !lock->is_locked())
        return;
    const QString typed = password->text();
    // Enter in an empty field is no answer, and no wrong one to count.
    if (typed.isEmpty())
        return;
    password->clear();
    btn_unlock->setEnabled(false);
    password->setEnabled(false);
    message->setText(tr("Checking…"));
    lock->unlock(typed);
}

void LockScreen::refused(int seconds_to_wait)
{
    if (seconds_to_wait <= 0)
        message->setText(tr("Wrong password."));
    tick();
}

void LockScreen::tick()
{
    AppLock *lock = AppLock::instance();
    const int wait = lock->seconds_to_wait();
    const bool ready = wait <= 0 && !lock->is_checking();
    const bool was_ready = password->isEnabled();
    btn_unlock->setEnabled(ready);
    password->setEnabled(ready);
    if (wait > 0) {
        message->setText(tr("Too many wrong passwords. Try again in {} s.")
                             .replace(QStringLiteral("{}"), QString::number(wait)));
        if (!m_countdown.isActive())
            m_countdown.start();
        return;
    }
    if (m_countdown.isActive()) {
        m_countdown.stop();
        message->clear();
    }
    if (ready && !was_ready)
        password->setFocus(Qt::OtherFocusReason);
}

void LockScreen::refresh_counts()
{
    // Unread counts change all day; the rows are only made while they show.
    if (!AppLock::instance()->is_locked())
        return;
    while (QLayoutItem *item = m_count_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool shown = AccountStates::counts_visible();
    counts->setVisible(shown);
    if (!shown)
        return;
    const AccountStates *states = AccountStates::instance();
    int rows = 0;
    for (const QString &id : states->accounts()) {
        const int count = states->count(id);
        if (count <= 0)
            continue;
        // The name is outside text: shown as written, never as markup.
        auto *row = new QLabel(states->label(id) + QStringLiteral(": ")
                                   + tr("{} unread").replace(QStringLiteral("{}"), QString::number(count)),
                               counts);
        row->setTextFormat(Qt::PlainText);
        row->setAlignment(Qt::AlignCenter);
        m_count_rows->addWidget(row);
        ++rows;
    }
    if (rows == 0) {
        auto *none = new QLabel(tr("No unread messages"), counts);
        none->setAlignment(Qt::AlignCenter);
        m_count_rows->addWidget(none);
    }
}
