#pragma once

// A window the web client opened for itself, a call above all, shown as a
// window of the account's own: titled with the account's name, with a line
// that says what it captures (camera, microphone, screen) while it does. It
// closes when the client closes it, and lets go of its page when the
// account's page goes. It is not the account container's: closing the main
// window to the tray keeps it, and the lock leaves it on screen, the
// accounts behind the lock; one the client opens while locked waits for the
// unlock.

#include "webengine/CallPage.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QWebEngineView;

class CallWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallWindow)

public:
    // Shows `page` in a new window, which deletes itself once closed.
    static CallWindow *open(CallPage *page);
    // Every call window open now.
    static QList<CallWindow *> windows();

    ~CallWindow() override;

    CallPage *page() const { return m_page; }
    QString account_id() const { return m_account_id; }
    QWebEngineView *view() const { return m_view; }

private:
    explicit CallWindow(CallPage *page);
    void bring_up();
    void refresh();
    void let_go();

    QPointer<CallPage> m_page;
    QString m_account_id;
    QWebEngineView *m_view = nullptr;
    QLabel *m_media = nullptr;
};
