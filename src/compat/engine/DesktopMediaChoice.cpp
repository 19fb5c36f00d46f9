#include "compat/engine/DesktopMediaChoice.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWebEnginePage>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineDesktopMediaRequest>
#endif

namespace compat {

struct DesktopMediaChoice::State
{
    Q_DISABLE_COPY_MOVE(State)

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    State(QWebEnginePage *asking, const QWebEngineDesktopMediaRequest &engine_request)
        : page(asking)
        , request(engine_request)
    {
        take_rows(request.screensModel(), screens, screen_rows);
        take_rows(request.windowsModel(), windows, window_rows);
    }

    ~State()
    {
        QObject::disconnect(page_going);
        // The engine's own request shares the primary screen when it goes
        // unanswered; nobody said yes to that.
        answer_no();
    }

    // An answer reaches the engine only while the page stands: once the
    // page's engine side has gone, the engine crashes on any answer (and on
    // the request's last copy going unanswered, which answers for it).
    void answer_no()
    {
        if (answered || !page)
            return;
        answered = true;
        request.cancel();
    }

    static void take_rows(QAbstractItemModel *model, QStringList &names, QList<QPersistentModelIndex> &rows)
    {
        if (!model)
            return;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            names << index.data(Qt::DisplayRole).toString();
            // The lists follow the desktop while the user chooses: a window
            // opened or closed meanwhile moves the rows under the names
            // shown, and a persistent index moves with its source.
            rows << QPersistentModelIndex(index);
        }
    }

    // The answer when the source is still there, else the request cancelled.
    bool select(const QList<QPersistentModelIndex> &rows, int index, bool screen)
    {
        if (answered || !page)
            return false;
        const QPersistentModelIndex row = rows.value(index);
        if (!row.isValid()) {
            answer_no();
            return false;
        }
        answered = true;
        if (screen)
            request.selectScreen(row);
        else
            request.selectWindow(row);
        return true;
    }

    QPointer<QWebEnginePage> page;
    QMetaObject::Connection page_going;
    QWebEngineDesktopMediaRequest request;
    QList<QPersistentModelIndex> screen_rows;
    QList<QPersistentModelIndex> window_rows;
#else
    State() = default;
#endif

    QStringList screens;
    QStringList windows;
    bool answered = false;
};

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
DesktopMediaChoice::DesktopMediaChoice(QWebEnginePage *page, const QWebEngineDesktopMediaRequest &request)
    : m_state(std::make_shared<State>(page, request))
{
    // The page says so while its engine side still stands (its destroyed
    // signal comes too late): the request is declined then, as the engine
    // can still hear it.
    if (page) {
        m_state->page_going = QObject::connect(page, &QWebEnginePage::_q_aboutToDelete, page,
                                               [state = std::weak_ptr<State>(m_state)] {
                                                   if (const std::shared_ptr<State> alive = state.lock())
                                                       alive->answer_no();
                                               });
    }
}
#endif

const QStringList &DesktopMediaChoice::screens() const
{
    static const QStringList NONE;
    return m_state ? m_state->screens : NONE;
}

const QStringList &DesktopMediaChoice::windows() const
{
    static const QStringList NONE;
    return m_state ? m_state->windows : NONE;
}

bool DesktopMediaChoice::choose_screen(int index) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return m_state && m_state->select(m_state->screen_rows, index, true);
#else
    Q_UNUSED(index);
    return false;
#endif
}

bool DesktopMediaChoice::choose_window(int index) const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return m_state && m_state->select(m_state->window_rows, index, false);
#else
    Q_UNUSED(index);
    return false;
#endif
}

void DesktopMediaChoice::cancel() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_state)
        m_state->answer_no();
#endif
}

QWebEnginePage *DesktopMediaChoice::page() const
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return m_state ? m_state->page.data() : nullptr;
#else
    return nullptr;
#endif
}

} // namespace compat
