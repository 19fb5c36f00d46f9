#include "webengine/CallPage.h"

#include "webengine/MediaPermissions.h"
#include "webengine/MediaWatch.h"
#include "webengine/NavigationGate.h"
#include "webengine/PageController.h"

#include <QPointer>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWidget>

CallPage::CallPage(QWebEngineProfile *profile, PageController *opener, const QString &account_id)
    : QWebEnginePage(profile, opener)
    , m_opener(opener)
    , m_account_id(account_id)
{
    setProperty("externalUrlOpened", false);
    // Spell checking is the profile's, shared with the account's page; a call
    // has nothing to write, so its window marks its documents not to be
    // checked. Said by the page itself (a window the client opened), so that
    // the account's page never takes it up, wherever the engine runs it.
    QWebEngineScript no_spelling;
    no_spelling.setName(QStringLiteral("tavelo-call-no-spelling"));
    no_spelling.setInjectionPoint(QWebEngineScript::DocumentReady);
    no_spelling.setWorldId(QWebEngineScript::ApplicationWorld);
    no_spelling.setRunsOnSubFrames(false);
    no_spelling.setSourceCode(QStringLiteral(
        "(function () { if (window.opener) document.documentElement.spellcheck = false; })();"));
    scripts().insert(no_spelling);
    // Decided on each address before the engine requests it: an outside
    // page fetched just to learn its address would already have had the
    // account's cookies, its proxy and its renderer.
    connect(this, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest &request) {
        if (m_gone)
            request.reject();
        else if (!m_wanted && !decide(request.url()))
            request.reject();
    });
    connect(this, &QWebEnginePage::urlChanged, this, &CallPage::settle);
    compat::PagePermissions::answer(this, [this](const compat::PermissionRequest &asked) {
        if (!m_wanted) {
            asked.deny();
            return;
        }
        MediaPermissions::decide(asked, m_account_id, question_parent());
    });
    compat::DesktopMedia::connect(this, [this](const compat::DesktopMediaChoice &choice) {
        if (!m_wanted) {
            choice.cancel();
            return;
        }
        MediaPermissions::choose_screen(choice, m_account_id, question_parent());
    });
}

QWidget *CallPage::question_parent() const
{
    return m_question_parent ? m_question_parent.data() : m_opener->dialog_parent();
}

bool CallPage::decide(const QUrl &url)
{
    switch (NavigationGate::newWindowTarget(url)) {
    case NavigationGate::NewWindow::Client:
        // Its scripts go in before its first document starts.
        if (!m_media_watch)
            m_media_watch = new MediaWatch(this, m_account_id);
        return true;
    case NavigationGate::NewWindow::Desktop:
    case NavigationGate::NewWindow::Refused:
        // Web and mail addresses go to the desktop; any other scheme is
        // refused there, with its line.
        setProperty("externalUrlOpened", true);
        PageController::openExternally(PageController::normalize_url(url));
        break;
    }
    m_gone = true;
    // Nothing will be shown in it: its site must not go on running.
    deleteLater();
    return false;
}

void CallPage::settle(const QUrl &url)
{
    if (m_wanted || m_gone || !m_media_watch
        || NavigationGate::newWindowTarget(url) != NavigationGate::NewWindow::Client)
        return;
    m_wanted = true;
    emit wanted();
}

bool CallPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool is_main_frame)
{
    // Once shown, it stays on the client's hosts as the account's page does.
    if (m_wanted && !NavigationGate::allowsNavigation(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
}

QWebEnginePage *CallPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    return m_opener->new_window();
}

void CallPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                        int line_number, const QString &source_id)
{
    Q_UNUSED(level)
    Q_UNUSED(line_number)
    Q_UNUSED(source_id)
    if (m_media_watch)
        m_media_watch->take_message(message);
}
