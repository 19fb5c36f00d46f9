#include "accounts/AccountStates.h"

#include "accounts/Accounts.h"
#include "accounts/ProcessMemory.h"
#include "desktop/ResumeMonitor.h"
#include "desktop/SleepInhibitor.h"
#include "lock/AppLock.h"

#include <QCoreApplication>

AccountStates *AccountStates::instance()
{
    static QPointer<AccountStates> states;
    if (!states)
        states = new AccountStates();
    return states;
}

AccountStates::AccountStates()
    : QObject(QCoreApplication::instance())
    , m_suspension(new IdleSuspension(this))
{
    m_suspension->set_memory_probe([] { return ProcessMemory::tree_pss_kib(); });
    // A call in a sleeping account would end with its page; nobody would
    // hear it ring again either.
    m_suspension->set_call_check([this](const QString &account_id) { return in_call(account_id); });
    connect(m_suspension, &IdleSuspension::state_changed, this,
            [this](const QString &account_id) { emit changed(account_id, What::Sleep); });
    connect(m_suspension, &IdleSuspension::count_settled, this, [this](const QString &account_id) {
        if (const Entry *known = entry(account_id); known && known->page_count >= 0)
            publish(account_id, known->page_count);
    });
    // Checks that fell due while the machine slept run now, once each.
    connect(ResumeMonitor::instance(), &ResumeMonitor::resumed, m_suspension,
            [this](ResumeMonitor::Reason reason) {
                if (reason == ResumeMonitor::Reason::Wake)
                    m_suspension->check();
            });

    Accounts *accounts = Accounts::instance();
    connect(accounts, &Accounts::changed, this, [this](const UserPtr &account, Accounts::Change what) {
        follow_account(account);
        if (what == Accounts::Change::Name)
            emit changed(account->id(), What::Label);
        if (!tracks(account->id()))
            return;
        if (what == Accounts::Change::Enabled) {
            if (account->enable()) {
                m_suspension->track(account->id());
            } else {
                m_suspension->forget(account->id());
                emit changed(account->id(), What::Sleep);
            }
        }
        if (what == Accounts::Change::Enabled || what == Accounts::Change::IdleChoice)
            m_suspension->check();
    });
    connect(accounts, &Accounts::removed, this, [this](const UserPtr &account) { forget(account->id()); });

    m_visible = counts_visible();
    AppLock *lock = AppLock::instance();
    // Nobody touches the keyboard in a call: that is no reason to lock.
    lock->set_idle_hold([this] { return !in_calls().isEmpty(); });
    // Nor for the screen to go dark or the machine to sleep.
    connect(this, &AccountStates::calls_changed, this, [this] {
        SleepInhibitor *inhibitor = SleepInhibitor::instance();
        const QStringList calls = in_calls();
        for (const QString &holder : inhibitor->holders()) {
            if (!calls.contains(holder))
                inhibitor->release(holder);
        }
        for (const QString &account_id : calls)
            inhibitor->hold(account_id, QCoreApplication::translate("AccountStates", "A call is going on"));
    });
    for (auto signal : {&AppLock::locked, &AppLock::unlocked, &AppLock::options_changed}) {
        connect(lock, signal, this, [this] {
            const bool visible = counts_visible();
            if (visible == m_visible)
                return;
            m_visible = visible;
            emit visibility_changed(visible);
        });
    }
}

QString AccountStates::label_of(const UserPtr &account, int number)
{
    const QString name = account ? account->name() : QString();
    if (!name.isEmpty())
        return name;
    return QCoreApplication::translate("AccountStates", "Account {}")
        .replace(QStringLiteral("{}"), QString::number(number));
}

void AccountStates::track(const UserPtr &account, int number)
{
    if (!account || tracks(account->id()))
        return;
    Entry added;
    added.account = account;
    added.number = number;
    m_entries.append(added);
    if (account->enable())
        m_suspension->track(account->id());
    emit listed();
}

void AccountStates::forget(const QString &account_id)
{
    for (auto each = m_entries.begin(); each != m_entries.end(); ++each) {
        if (each->account->id() != account_id)
            continue;
        const bool counted = each->count != 0;
        m_entries.erase(each);
        m_suspension->forget(account_id);
        const bool was_in_call = in_call(account_id);
        m_media.remove(account_id);
        m_call_windows.remove(account_id);
        if (was_in_call)
            emit calls_changed();
        if (m_on_screen == account_id)
            m_on_screen.clear();
        emit listed();
        // Its unread messages are gone with it.
        if (counted)
            emit total_changed(total());
        return;
    }
}

void AccountStates::report_count(const QString &account_id, int count)
{
    auto known = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry &each) { return each.account->id() == account_id; });
    if (known == m_entries.end())
        return;
    const IdleSuspension::State state = sleep_state(account_id);
    // A sleeping page's title is the engine's, not the client's.
    if (state == IdleSuspension::State::Asleep)
        return;
    if (known->page_count != count) {
        known->page_count = count;
        m_suspension->note_count(account_id);
    }
    if (state == IdleSuspension::State::Awake)
        publish(account_id, count);
}

void AccountStates::set_on_screen(const QString &account_id)
{
    if (m_on_screen == account_id)
        return;
    const QString previous = m_on_screen;
    m_on_screen = account_id;
    // A sleeping account wakes before it is shown.
    m_suspension->set_shown(account_id);
    if (!previous.isEmpty())
        emit changed(previous, What::Screen);
    if (!account_id.isEmpty())
        emit changed(account_id, What::Screen);
}

void AccountStates::report_media(const QString &account_id, const QObject *page, MediaKinds media)
{
    const MediaKinds before = this->media(account_id);
    const bool call_before = in_call(account_id);
    if (media)
        m_media[account_id].insert(page, media);
    else if (auto pages = m_media.find(account_id);
             pages != m_media.end() && pages->remove(page) && pages->isEmpty())
        m_media.erase(pages);
    after_call_report(account_id, before, call_before);
}

void AccountStates::report_call_window(const QString &account_id, const QObject *window, bool open)
{
    const MediaKinds before = media(account_id);
    const bool call_before = in_call(account_id);
    QList<const QObject *> &windows = m_call_windows[account_id];
    if (open && !windows.contains(window))
        windows << window;
    else if (!open)
        windows.removeAll(window);
    if (windows.isEmpty())
        m_call_windows.remove(account_id);
    after_call_report(account_id, before, call_before);
}

void AccountStates::after_call_report(const QString &account_id, MediaKinds media_before, bool call_before)
{
    if (media(account_id) != media_before)
        emit changed(account_id, What::Media);
    if (in_call(account_id) != call_before) {
        emit calls_changed();
        // Sleep that was held off may be due now.
        if (call_before)
            m_suspension->check();
    }
}

MediaKinds AccountStates::media(const QString &account_id) const
{
    MediaKinds all;
    for (MediaKinds each : m_media.value(account_id))
        all |= each;
    return all;
}

bool AccountStates::has_call_window(const QString &account_id) const
{
    return m_call_windows.contains(account_id);
}

bool AccountStates::in_call(const QString &account_id) const
{
    return has_call_window(account_id) || media(account_id);
}

QStringList AccountStates::in_calls() const
{
    QStringList ids;
    for (const Entry &each : m_entries) {
        if (in_call(each.account->id()))
            ids << each.account->id();
    }
    // Pages nobody tracks (a view on its own) are in calls all the same.
    for (const QString &id : m_media.keys() + m_call_windows.keys()) {
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

void AccountStates::publish(const QString &account_id, int count)
{
    auto known = std::find_if(m_entries.begin(), m_entries.end(),
                              [&](const Entry &each) { return each.account->id() == account_id; });
    // The title changes far more often than the count (every load, every
    // chat opened): each listener redraws only for a new number.
    if (known == m_entries.end() || known->count == count)
        return;
    known->count = count;
    emit changed(account_id, What::Count);
    emit total_changed(total());
}

void AccountStates::follow_account(const UserPtr &account)
{
    for (Entry &each : m_entries) {
        if (each.account->id() != account->id())
            continue;
        each.account = account;
        // A switched-off account has no page to have unread messages in.
        if (!account->enable())
            publish(account->id(), 0);
        return;
    }
}

const AccountStates::Entry *AccountStates::entry(const QString &account_id) const
{
    for (const Entry &each : m_entries) {
        if (each.account->id() == account_id)
            return &each;
    }
    return nullptr;
}

QList<QString> AccountStates::accounts() const
{
    QList<QString> ids;
    ids.reserve(m_entries.size());
    for (const Entry &each : m_entries)
        ids << each.account->id();
    return ids;
}

bool AccountStates::tracks(const QString &account_id) const
{
    return entry(account_id) != nullptr;
}

UserPtr AccountStates::account(const QString &account_id) const
{
    const Entry *known = entry(account_id);
    return known ? known->account : UserPtr();
}

int AccountStates::count(const QString &account_id) const
{
    const Entry *known = entry(account_id);
    return known ? known->count : 0;
}

int AccountStates::page_count(const QString &account_id) const
{
    const Entry *known = entry(account_id);
    return known ? known->page_count : -1;
}

QString AccountStates::label(const QString &account_id) const
{
    const Entry *known = entry(account_id);
    return known ? label_of(known->account, known->number) : QString();
}

IdleSuspension::State AccountStates::sleep_state(const QString &account_id) const
{
    return m_suspension->state(account_id);
}

QDateTime AccountStates::asleep_since(const QString &account_id) const
{
    return m_suspension->asleep_since(account_id);
}

QDateTime AccountStates::checked_at(const QString &account_id) const
{
    return m_suspension->checked_at(account_id);
}

int AccountStates::total() const
{
    int sum = 0;
    for (const Entry &each : m_entries)
        sum += each.count;
    return sum;
}

int AccountStates::enabled_accounts() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [](const Entry &each) { return each.account->enable(); }));
}

bool AccountStates::counts_visible()
{
    const AppLock *lock = AppLock::instance();
    return !lock->is_locked() || lock->show_counts();
}
