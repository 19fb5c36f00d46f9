#include "gui/calls/CallWindow.h"

#include "accounts/AccountStates.h"
#include "lock/AppLock.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

QList<CallWindow *> &open_windows()
{
    static QList<CallWindow *> windows;
    return windows;
}

} // namespace

CallWindow *CallWindow::open(CallPage *page)
{
    auto *window = new CallWindow(page);
    // A window the client opens behind the lock (nobody there made a call)
    // would show whose call it is: it waits for the unlock.
    AppLock *lock = AppLock::instance();
    if (lock->is_locked()) {
        connect(lock, &AppLock::unlocked, window, &CallWindow::bring_up, Qt::SingleShotConnection);
        return window;
    }
    window->bring_up();
    return window;
}

void CallWindow::bring_up()
{
    show();
    raise();
    activateWindow();
}

QList<CallWindow *> CallWindow::windows()
{
    return open_windows();
}

CallWindow::CallWindow(CallPage *page)
    : QWidget(nullptr, Qt::Window)
    , m_page(page)
    , m_account_id(page->account_id())
{
    setObjectName(QStringLiteral("call_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_media = new QLabel(this);
    m_media->setObjectName(QStringLiteral("media_in_use"));
    m_media->setTextFormat(Qt::PlainText);
    m_media->setContentsMargins(10, 4, 10, 4);
    m_media->hide();
    layout->addWidget(m_media);
    m_view = new QWebEngineView(this);
    m_view->setPage(page);
    layout->addWidget(m_view, 1);
    resize(820, 620);
    page->set_question_parent(this);

    open_windows() << this;
    AccountStates *states = AccountStates::instance();
    states->report_call_window(m_account_id, this, true);
    connect(states, &AccountStates::changed, this,
            [this](const QString &account_id, AccountStates::What what) {
                if (account_id == m_account_id
                    && (what == AccountStates::What::Media || what == AccountStates::What::Label))
                    refresh();
            });
    // The client ended the call (window.close()), or its own page is going.
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page, &CallPage::withdrawn, this, [this] {
        let_go();
        close();
    });
    refresh();
}

CallWindow::~CallWindow()
{
    open_windows().removeAll(this);
    AccountStates::instance()->report_call_window(m_account_id, this, false);
    // The call ends with its window: its page goes, after the view that
    // shows it.
    CallPage *page = m_page;
    let_go();
    if (page)
        page->deleteLater();
}

void CallWindow::let_go()
{
    delete m_view;
    m_view = nullptr;
}

void CallWindow::refresh()
{
    AccountStates *states = AccountStates::instance();
    const QString label = states->label(m_account_id);
    setWindowTitle(label.isEmpty() ? tr("Call") : tr("Call — {}").replace(QStringLiteral("{}"), label));
    const MediaKinds media = states->media(m_account_id);
    m_media->setVisible(bool(media));
    m_media->setText(tr("Using your {}").replace(QStringLiteral("{}"), MediaAnswers::describe(media)));
}
