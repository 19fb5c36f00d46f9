#pragma once

// A window the web client opens, as a call does. It is made on the
// account's own profile (its sign-in, storage, proxy route and permissions)
// before its address is known; its addresses decide what it becomes, each
// before it is requested (the first and every redirect): the client's hosts
// load, and once the window has settled there it is wanted as a window of
// its own (a call window); anything else goes to the desktop's browser and
// the page goes. It keeps the client's opener relation: the client reaches
// it as the window it opened, and may close it.

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class MediaWatch;
class PageController;

class CallPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallPage)

public:
    CallPage(QWebEngineProfile *profile, PageController *opener, const QString &account_id);

    QString account_id() const { return m_account_id; }
    // Whether its first address was the client's, so it is shown.
    bool is_wanted() const { return m_wanted; }
    MediaWatch *media_watch() const { return m_media_watch; }
    // Where a question about the camera or the microphone is asked.
    void set_question_parent(QWidget *parent) { m_question_parent = parent; }

signals:
    // The first address was the client's: show it in a window of its own.
    void wanted();
    // Its opener (the account's page) is going: whoever shows it lets go of
    // it now, before the page and its profile are released.
    void withdrawn();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool is_main_frame) override;

    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line_number, const QString &source_id) override;

private:
    // Whether a window still finding its address may go on to `url`.
    bool decide(const QUrl &url);
    void settle(const QUrl &url);
    QWidget *question_parent() const;

    PageController *m_opener;
    QString m_account_id;
    MediaWatch *m_media_watch = nullptr;
    QPointer<QWidget> m_question_parent;
    // Its first document is on the client's hosts.
    bool m_wanted = false;
    // Handed to the desktop or refused: nothing more loads in it.
    bool m_gone = false;
};
