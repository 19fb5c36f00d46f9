/*
 * Drives web engine pages from a test: serves a fake client, runs scripts in a page, opens several
 * accounts at once and clicks by element position. The engine answers asynchronously, so the
 * helpers spin the event loop until a result arrives or time runs out. A message handler watches
 * for profiles released before their pages, and its finding is turned into the exit status after
 * the application object has gone. DesktopCapture stands in for the desktop's URL handling while
 * it lives.
 */
#include "WebEngineTest.h"

#include "config/SettingsManager.h"
#include "gui/dialogs/DownloadDialog.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "webengine/WebClient.h"
#include "webengine/WebView.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

namespace WebEngineTest {

LoopbackServer *startFakeClient(QObject *parent)
{
    auto *server = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"), parent);
    // A child test process reuses its parent's port, so the client keeps its
    // origin (and with it its local storage) across the two processes.
    if (!server->start(quint16(qEnvironmentVariableIntValue("TAVELO_TEST_PORT"))))
        qFatal("cannot listen on loopback");
    // Set before the views are made, so that they load the fake client.
    qputenv(WebClient::OVERRIDE_VARIABLE, server->url().toString().toUtf8());
    // Views tested without a main window ask about downloads as the program does.
    DownloadDialog::install();
    return server;
}

namespace {

std::optional<QVariant> tryJs(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    // Shared with the callback, which may still run after the timeout, when a local variable of
    // this function would be gone. The optional tells "no answer yet" from a script that answered
    // with an invalid value.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant &value) { *result = value; });
    QElapsedTimer clock;
    clock.start();
    while (!result->has_value() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return *result;
}

} // namespace

QVariant js(QWebEnginePage *page, const QString &script, int timeoutMs)
{
    const std::optional<QVariant> result = tryJs(page, script, timeoutMs);
    if (!result) {
        // A page that does not answer must not read as "nothing there".
        QTest::qFail(qPrintable(QStringLiteral("the page did not answer within %1 ms: %2")
                                    .arg(QString::number(timeoutMs), script.left(200))),
                     __FILE__, __LINE__);
        // qFail() records the failure but does not leave the test function, so the caller goes on
        // with this invalid value.
        return QVariant();
    }
    return *result;
}

bool waitForClient(QWebEnginePage *page, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Uses tryJs() because a page that is still loading may leave a script unanswered, and
        // js() would fail the test for that. One try may take 2 seconds, so the total can run past
        // timeoutMs by about that much.
        if (tryJs(page, QStringLiteral("!!(window.__fixture && document.readyState === 'complete')"), 2000)
                .value_or(QVariant())
                .toBool())
            return true;
        QTest::qWait(50);
    }
    return false;
}

DownloadDialog *startDownload(QWebEnginePage *page, const QString &path)
{
    // `path` goes into a JavaScript string as it stands, so it must hold no double quote or
    // backslash.
    const QString script = QStringLiteral("(function () { var a = document.createElement('a'); a.href = %1;"
                                          " document.body.appendChild(a); a.click(); a.remove(); })();")
                               .arg(QStringLiteral("\"") + path + QStringLiteral("\""));
    js(page, script);
    DownloadDialog *dialog = nullptr;
    const bool shown = QTest::qWaitFor(
        [&dialog] {
            // Takes whichever download dialog is visible, so one left open from an earlier
            // download would be returned in place of the new one.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *candidate = qobject_cast<DownloadDialog *>(widget);
                if (candidate && candidate->isVisible())
                    dialog = candidate;
            }
            return dialog != nullptr;
        },
        15000);
    return shown ? dialog : nullptr;
}

std::vector<std::unique_ptr<WebView>> openAccounts(int count)
{
    SettingsManager::reset();
    std::vector<std::unique_ptr<WebView>> views;
    for (int i = 0; i < count; ++i) {
        UserPtr user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        if (!user)
            return {};
        auto view = std::make_unique<WebView>(user, i + 1);
        view->resize(600, 400);
        view->show();
        views.push_back(std::move(view));
    }
    // Waiting starts only after all views are shown, so the clients load side by side.
    for (auto &view : views) {
        if (!waitForClient(view->page())) {
            closeAccounts(views);
            return {};
        }
    }
    return views;
}

void closeAccounts(std::vector<std::unique_ptr<WebView>> &views)
{
    // Each view is shut down before any is destroyed. Objects handed to deleteLater() would
    // otherwise wait for the event loop; sending the deferred deletes here lets them go before
    // this returns.
    for (auto &view : views)
        view->shutdown();
    views.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool clickElement(QWebEngineView *view, const QString &id)
{
    const QVariantList rect
        = tryJs(view->page(),
                QStringLiteral("(function(){var r=document.getElementById(%1).getBoundingClientRect();"
                               "return [r.left + r.width / 2, r.top + r.height / 2];})()")
                    .arg(QStringLiteral("\"%1\"").arg(id)),
                10000)
              .value_or(QVariant())
              .toList();
    // An unknown id makes the script throw, so no pair of numbers comes back.
    if (rect.size() != 2)
        return false;
    // The engine takes mouse input in an inner widget, which the view names as its focus proxy.
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    const double zoom = view->zoomFactor();
    // The page measures in CSS pixels, the widget in its own: at zoom 1.5 an element centred at
    // 100, 40 is clicked at 150, 60.
    const QPoint point(int(rect.at(0).toDouble() * zoom), int(rect.at(1).toDouble() * zoom));
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

namespace {
QtMessageHandler s_previous_handler = nullptr;
// Atomic because Qt calls a message handler on whichever thread logs.
std::atomic<bool> s_profile_released_early {false};

void noteProfileReleases(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Depends on the engine's exact wording; if that changes, nothing is noticed any more.
    if (message.contains(QLatin1String("Release of profile requested but WebEnginePage still not deleted")))
        s_profile_released_early = true;
    if (s_previous_handler)
        s_previous_handler(type, context, message);
}
} // namespace

void watchProfileReleases()
{
    // Install once only: a second call would store this handler as its own predecessor, and each
    // message would then recurse without end.
    s_previous_handler = qInstallMessageHandler(noteProfileReleases);
}

int withProfileReleases(int status)
{
    // Call after the application object is destroyed, as the main macro does, or a late release
    // goes unseen. A status of 0 becomes 1, while 3 stays 3.
    if (!s_profile_released_early)
        return status;
    std::fprintf(stderr, "FAIL!  : A web engine profile was released while one of its pages still lived.\n");
    return status == 0 ? 1 : status;
}

} // namespace WebEngineTest

DesktopCapture::DesktopCapture(const QStringList &schemes)
    : m_schemes(schemes)
{
    // The slot is looked up by its name at run time, so renaming open() would break this without a
    // compile error.
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

DesktopCapture::~DesktopCapture()
{
    // Leaves no handler pointing at a destroyed object.
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}
