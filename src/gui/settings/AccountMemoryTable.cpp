#include "gui/settings/AccountMemoryTable.h"

#include "accounts/AccountStates.h"
#include "gui/accounts/Browser.h"
#include "webengine/WebView.h"

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString sizeText(qint64 kib)
{
    return QLocale().formattedDataSize(kib * 1024, 0, QLocale::DataSizeTraditionalFormat);
}

} // namespace

AccountMemoryTable::AccountMemoryTable(Browser *container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_sampler(new MemorySampler(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    table = new QTableWidget(0, ColumnCount, this);
    table->setObjectName(QStringLiteral("account_table"));
    table->setAccessibleName(tr("Accounts, their state and memory"));
    table->setHorizontalHeaderLabels({tr("Account"), tr("State"), tr("Memory"), tr("Action")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab goes on to the buttons rather than from cell to cell.
    table->setTabKeyNavigation(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    for (const int column : {int(StateColumn), int(MemoryColumn), int(ActionColumn)})
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    layout->addWidget(table);

    total_label = new QLabel(this);
    total_label->setObjectName(QStringLiteral("label_total"));
    total_label->setToolTip(tr("This window, the web engine and every account's page together,\n"
                               "memory they share counted once."));
    layout->addWidget(total_label);

    status_label = new QLabel(this);
    status_label->setObjectName(QStringLiteral("label_status"));
    status_label->setWordWrap(true);
    status_label->hide();
    layout->addWidget(status_label);

    m_timer.setInterval(REFRESH);
    connect(&m_timer, &QTimer::timeout, this, &AccountMemoryTable::refresh);
    connect(m_sampler, &MemorySampler::sampled, this, &AccountMemoryTable::show_memory);
    if (m_container) {
        connect(m_container, &Browser::pages_changed, this, [this] {
            if (isVisible())
                refresh();
        });
        // A state shows at once; the memory that comes with it at the next
        // measurement, asked for now.
        connect(AccountStates::instance(), &AccountStates::changed, this,
                [this](const QString &, AccountStates::What what) {
                    if ((what == AccountStates::What::Sleep || what == AccountStates::What::Label)
                        && isVisible())
                        refresh();
                });
    }
    rebuild_rows();
}

QList<WebView *> AccountMemoryTable::views() const
{
    return m_container ? m_container->web_views() : QList<WebView *>();
}

QPushButton *AccountMemoryTable::action_button(int row) const
{
    return qobject_cast<QPushButton *>(table->cellWidget(row, ActionColumn));
}

void AccountMemoryTable::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_timer.start();
}

void AccountMemoryTable::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void AccountMemoryTable::refresh()
{
    QStringList ids;
    for (const WebView *view : views())
        ids << (view->user ? view->user->id() : QString());
    if (ids != m_ids)
        rebuild_rows();
    show_states();
    QList<qint64> pids;
    m_pids.clear();
    for (const WebView *view : views()) {
        const qint64 pid = view->renderer_pid();
        if (pid > 0 && view->user) {
            m_pids.insert(view->user->id(), pid);
            pids << pid;
        }
    }
    m_sampler->sample(pids);
}

void AccountMemoryTable::rebuild_rows()
{
    const QList<WebView *> all = views();
    m_ids.clear();
    table->setRowCount(int(all.size()));
    for (int row = 0; row < all.size(); ++row) {
        const QString id = all.at(row)->user ? all.at(row)->user->id() : QString();
        m_ids << id;
        for (int column = NameColumn; column < ActionColumn; ++column) {
            auto *item = new QTableWidgetItem;
            if (column == MemoryColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, column, item);
        }
        auto *button = new QPushButton(table);
        connect(button, &QPushButton::clicked, this, [this, id] { act(id); });
        table->setCellWidget(row, ActionColumn, button);
    }
    show_states();
    fit_height();
}

void AccountMemoryTable::fit_height()
{
    // Every account in view, no scrolling inside the page's own scrolling.
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row)
        height += table->rowHeight(row);
    table->setFixedHeight(height);
}

QString AccountMemoryTable::memory_text(const WebView *view) const
{
    const qint64 pid = view->user ? m_pids.value(view->user->id()) : 0;
    if (pid <= 0 || view->is_suspended())
        return tr("Not running");
    if (!m_sample || !m_sample->processes.contains(pid))
        return tr("Measuring…");
    const qint64 kib = m_sample->processes.value(pid);
    return kib < 0 ? tr("Unknown") : sizeText(kib);
}

void AccountMemoryTable::show_states()
{
    const QList<WebView *> all = views();
    const WebView *shown = m_container ? m_container->current_webview() : nullptr;
    for (int row = 0; row < all.size() && row < table->rowCount(); ++row) {
        const WebView *view = all.at(row);
        const bool on = view->user && view->user->enable();
        QString state;
        bool asleep = false;
        if (!on) {
            state = tr("Switched off");
        } else {
            switch (AccountStates::instance()->sleep_state(view->user->id())) {
            case IdleSuspension::State::Awake:
                state = view == shown ? tr("Awake, on screen") : tr("Awake");
                break;
            case IdleSuspension::State::Asleep:
                state = tr("Asleep");
                asleep = true;
                break;
            case IdleSuspension::State::Checking:
                state = tr("Checking for messages");
                break;
            }
        }
        const QString name = view->account_label();
        table->item(row, NameColumn)->setText(name);
        table->item(row, StateColumn)->setText(state);
        table->item(row, MemoryColumn)->setText(on ? memory_text(view) : tr("Not running"));

        QPushButton *button = action_button(row);
        if (!button)
            continue;
        button->setVisible(on);
        button->setText(asleep ? tr("Wake") : tr("Sleep now"));
        button->setAccessibleName(
            (asleep ? tr("Wake {}") : tr("Put {} to sleep now")).replace(QStringLiteral("{}"), name));
        QString why;
        if (!asleep && view == shown)
            why = tr("The account on screen stays awake.");
        else if (!asleep && view->has_work_in_progress())
            why = tr("A download or a call is in progress.");
        button->setEnabled(why.isEmpty());
        button->setToolTip(why.isEmpty() ? (asleep ? tr("Loads the account's page again now")
                                                   : tr("Gives the account's memory back now; "
                                                        "its unread count stays on its button"))
                                         : why);
    }
    if (!m_sample)
        total_label->setText(tr("Tavelo in all: measuring…"));
}

void AccountMemoryTable::show_memory(const MemorySampler::Sample &sample)
{
    m_sample = sample;
    show_states();
    total_label->setText(sample.total < 0
                             ? tr("Tavelo in all: unknown on this system")
                             : tr("Tavelo in all: {}").replace(QStringLiteral("{}"), sizeText(sample.total)));
    emit refreshed();
}

void AccountMemoryTable::act(const QString &accountId)
{
    if (!m_container)
        return;
    IdleSuspension *suspension = m_container->suspension;
    WebView *view = m_container->view_for(accountId);
    const QString name = view ? view->account_label() : QString();
    status_label->hide();
    if (AccountStates::instance()->sleep_state(accountId) == IdleSuspension::State::Asleep) {
        suspension->wake(accountId);
    } else if (AccountStates::instance()->in_call(accountId)) {
        status_label->setText(
            tr("{} is in a call and stays awake until it ends.").replace(QStringLiteral("{}"), name));
        status_label->show();
    } else if (!suspension->sleep_now(accountId)) {
        status_label->setText(tr("{} could not go to sleep now: it is on screen, busy, or its "
                                 "developer tools are open.")
                                  .replace(QStringLiteral("{}"), name));
        status_label->show();
    }
    refresh();
}
