// Calls between two accounts of one program, end to end: the fake client's
// call windows open as the program's own windows on the right profiles, the
// callee is rung by a web notification and answers it from the desktop, the
// media flow both ways over loopback with the engine's fake camera and
// microphone, and while the call lasts neither account sleeps and the idle
// lock waits. Also what the pages may capture: asked once per account and
// kept, refused to outside frames, and what the WebRTC shield does to calls.

#include "FakeScreenSaver.h"
#include "LockPassword.h"
#include "MessageBoxAnswerer.h"
#include "NotificationTestSupport.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/AccountStates.h"
#include "accounts/MediaAnswers.h"
#include "compat/engine/DesktopMedia.h"
#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/calls/CallWindow.h"
#include "gui/calls/MediaQuestion.h"
#include "gui/calls/ScreenPicker.h"
#include "gui/tray/SysTrayManager.h"
#include "lock/AppLock.h"
#include "models/User.h"
#include "webengine/AccountProfile.h"
#include "webengine/CallPage.h"
#include "webengine/MediaPermissions.h"
#include "webengine/WebView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <optional>

using namespace WebEngineTest;
using NotificationTestSupport::sentNotifications;

namespace {

// The call window of an account, once it is open.
CallWindow *call_window_of(const QString &account_id)
{
    for (CallWindow *window : CallWindow::windows()) {
        if (window->account_id() == account_id)
            return window;
    }
    return nullptr;
}

// The desktop notification whose text says it rings, as the fake service got
// it, among those after the first `skipped`.
QJsonObject ringing_notification(qsizetype skipped)
{
    const QJsonArray sent = sentNotifications();
    for (qsizetype each = skipped; each < sent.size(); ++each) {
        if (sent.at(each)
                .toObject()
                .value(QStringLiteral("body"))
                .toString()
                .contains(QStringLiteral("call")))
            return sent.at(each).toObject();
    }
    return {};
}

ScreenPicker *find_picker()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *picker = qobject_cast<ScreenPicker *>(widget); picker && picker->isVisible())
            return picker;
    }
    return nullptr;
}

MediaQuestion *open_question()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *question = qobject_cast<MediaQuestion *>(widget); question && question->isVisible())
            return question;
    }
    return nullptr;
}

} // namespace

class TestCalls final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QProcess> m_service = std::make_unique<QProcess>();
    FakeScreenSaver m_screen_saver;
    LoopbackServer *m_server = nullptr;
    std::unique_ptr<MainWindow> m_window;
    QList<WebView *> m_views;
    qsizetype m_seen = 0;

    // The engine takes its own while a video plays ("Video Wake Lock").
    QStringList programs_inhibitions() const
    {
        return m_screen_saver.inhibitions().filter(QRegularExpression(QStringLiteral("^Tavelo: ")));
    }

    QString id(int account) const { return m_views.at(account)->user->id(); }
    QWebEnginePage *page(int account) const { return m_views.at(account)->page(); }

    // Account 0 calls account 1, which is rung and answers from the
    // notification; both call windows, once the call is connected.
    bool connect_call(bool video)
    {
        if (!start_call(video))
            return false;
        for (int account : {0, 1}) {
            QWebEnginePage *call = call_window_of(id(account))->page();
            if (!QTest::qWaitFor(
                    [&] {
                        return js(call, QStringLiteral("window.__call && window.__call.state")).toString()
                            == u"connected";
                    },
                    30000)) {
                qWarning("account %d: the call did not connect: %s", account,
                         qPrintable(js(call, QStringLiteral("JSON.stringify(window.__call)")).toString()));
                return false;
            }
        }
        return true;
    }

    // The same up to the moment both windows are open.
    bool start_call(bool video)
    {
        m_seen = sentNotifications().size();
        js(page(0), QStringLiteral("window.fixtureCall('bruno', %1); true").arg(video ? u"true" : u"false"));
        if (!QTest::qWaitFor([&] { return call_window_of(id(0)) != nullptr; }, 20000)) {
            qWarning("the caller's window did not open");
            return false;
        }
        if (!QTest::qWaitFor([this] { return !ringing_notification(m_seen).isEmpty(); }, 20000)) {
            qWarning("the callee was not rung");
            return false;
        }
        NotificationTestSupport::fakeNotificationsControl().call(
            QStringLiteral("Invoke"), uint(ringing_notification(m_seen).value(QStringLiteral("id")).toInt()),
            QStringLiteral("default"));
        if (!QTest::qWaitFor([&] { return call_window_of(id(1)) != nullptr; }, 20000)) {
            qWarning("the callee's window did not open");
            return false;
        }
        // The click brought the rung account forward too.
        if (!QTest::qWaitFor([&] { return AccountStates::instance()->on_screen() == id(1); }, 5000)) {
            qWarning("the callee's account was not brought forward");
            return false;
        }
        return true;
    }

    PageButton *button_of(int account) const
    {
        return m_window->browser->page_buttons.value(m_views.at(account)->page_index);
    }

    // What the call's statistics say it has received so far; -1 when they
    // do not answer.
    qint64 inbound_bytes(QWebEnginePage *call)
    {
        js(call, QStringLiteral("window.__call.inbound = null; window.fixtureInboundBytes(); true"));
        QVariant bytes;
        const bool answered = QTest::qWaitFor(
            [&] {
                bytes = js(call, QStringLiteral("window.__call.inbound"));
                return bytes.isValid() && !bytes.isNull();
            },
            10000);
        return answered ? bytes.toLongLong() : -1;
    }

    static void remove_lock_password()
    {
        QSignalSpy answered(AppLock::instance(), &AppLock::password_changed);
        AppLock::instance()->remove_password(QStringLiteral("secret"));
        QVERIFY(answered.wait(30000));
        QVERIFY(!AppLock::instance()->is_enabled());
    }

    void hang_up()
    {
        if (CallWindow *caller = call_window_of(id(0)))
            js(caller->page(), QStringLiteral("window.fixtureHangUp()"));
        QTRY_VERIFY_WITH_TIMEOUT(CallWindow::windows().isEmpty(), 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(NotificationTestSupport::startFake(*m_service, QStringLiteral(TAVELO_FAKE_NOTIFICATIONS), {},
                                                   QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(m_screen_saver.start());
        m_server = startFakeClient(this);
        m_server->set_isolated(true);
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_window = WindowFixture::open();
        QVERIFY(m_window);
        m_views = m_window->browser->web_views();
        QCOMPARE(m_views.size(), 2);
        js(page(0), QStringLiteral("window.fixtureCallsAs('ana')"));
        js(page(1), QStringLiteral("window.fixtureCallsAs('bruno')"));
    }

    void cleanupTestCase()
    {
        for (CallWindow *window : CallWindow::windows())
            window->close();
        WindowFixture::close(m_window);
        m_service->terminate();
        m_service->waitForFinished();
    }

    void init()
    {
        for (int account : {0, 1}) {
            for (MediaKind kind : MediaAnswers::KINDS)
                MediaAnswers::set_answer(id(account), kind, MediaAnswers::Answer::Allow);
        }
        SettingsManager::remove(SettingsKeys::PRIVACY_WEBRTC_SHIELD);
        SettingsManager::remove(SettingsKeys::PRIVACY_WEBRTC_SHIELD_CALLS);
    }

    void cleanup()
    {
        for (CallWindow *window : CallWindow::windows())
            window->close();
        QTRY_VERIFY(CallWindow::windows().isEmpty());
    }

    void aCallBetweenTwoAccountsConnectsBothWays()
    {
        QVERIFY(connect_call(true));
        // The ring came as a call, over everything else, and stays.
        const QJsonObject ring = ringing_notification(m_seen);
        QCOMPARE(ring.value(QStringLiteral("hints")).toObject().value(QStringLiteral("urgency")).toInt(), 2);
        QCOMPARE(ring.value(QStringLiteral("hints")).toObject().value(QStringLiteral("category")).toString(),
                 QStringLiteral("call.incoming"));
        for (int account : {0, 1}) {
            CallWindow *window = call_window_of(id(account));
            // The program's own window, on the account's own profile.
            QCOMPARE(window->page()->profile(), page(account)->profile());
            QVERIFY(window->isVisible());
            QVERIFY(window->windowTitle().contains(AccountStates::instance()->label(id(account))));
            QWebEnginePage *call = window->page();
            QCOMPARE(js(call, QStringLiteral("window.__call.isolated")).toBool(), true);
            QCOMPARE(js(call, QStringLiteral("window.__call.hasOpener")).toBool(), true);
            // Nothing to write in a call: no spell checking there, while the
            // account's page keeps its own.
            QCOMPARE(js(call, QStringLiteral("document.documentElement.spellcheck")).toBool(), false);
            QCOMPARE(js(page(account), QStringLiteral("document.documentElement.spellcheck")).toBool(), true);
            // Sound and pictures keep arriving on each side.
            const qint64 before = inbound_bytes(call);
            QVERIFY(QTest::qWaitFor([&] { return inbound_bytes(call) > before; }, 10000));
            QCOMPARE(AccountStates::instance()->media(id(account)),
                     MediaKind::Camera | MediaKind::Microphone);
            QVERIFY(AccountStates::instance()->in_call(id(account)));
            QVERIFY(!window->findChild<QWidget *>(QStringLiteral("media_in_use"))->isHidden());
            // A call is never put to sleep.
            QVERIFY(!m_window->browser->suspension->sleep_now(id(account)));
            // The sidebar says what the account is using.
            QVERIFY(
                button_of(account)->toolTip().contains(QStringLiteral("Using the camera and microphone")));
            QVERIFY(SysTrayManager::instance()->tray_icon().toolTip().contains(
                AccountStates::instance()->label(id(account))
                + QStringLiteral(" is using the camera and microphone")));
        }
        // Nor does the screen go dark: one inhibition for the program.
        QTRY_COMPARE(programs_inhibitions(), QStringList {QStringLiteral("Tavelo: A call is going on")});
        hang_up();
        QTRY_VERIFY(programs_inhibitions().isEmpty());
        for (int account : {0, 1}) {
            QTRY_VERIFY(!AccountStates::instance()->in_call(id(account)));
            QCOMPARE(AccountStates::instance()->media(id(account)), MediaKinds());
            QVERIFY(!button_of(account)->toolTip().contains(QStringLiteral("Using the")));
        }
        QCOMPARE(SysTrayManager::instance()->tray_icon().toolTip(), QStringLiteral("Tavelo"));
    }

    void theIdleLockWaitsForTheCallToEnd()
    {
        QVERIFY(TestSupport::set_lock_password(QStringLiteral("secret")));
        AppLock *lock = AppLock::instance();
        // The clock outlives this function: the lock reads it until the end.
        static QDateTime now;
        now = QDateTime::currentDateTimeUtc();
        lock->set_clock([] { return now; });
        lock->set_idle_minutes(1);
        QVERIFY(connect_call(false));
        now = now.addSecs(300);
        lock->check_idle();
        QVERIFY(!lock->is_locked());
        hang_up();
        QTRY_VERIFY(AccountStates::instance()->in_calls().isEmpty());
        // Its time starts again once the call is over.
        lock->check_idle();
        QVERIFY(!lock->is_locked());
        now = now.addSecs(61);
        lock->check_idle();
        QVERIFY(lock->is_locked());
        QVERIFY(TestSupport::unlock_with(QStringLiteral("secret")));
        remove_lock_password();
        lock->set_idle_minutes(0);
        lock->set_clock([] { return QDateTime::currentDateTimeUtc(); });
    }

    // The desktop's screen lock (or any lock) hides the accounts, not the
    // call: the call window stays on screen and the call goes on.
    void aLockLeavesTheCallOnScreen()
    {
        QVERIFY(TestSupport::set_lock_password(QStringLiteral("secret")));
        QVERIFY(connect_call(false));
        AppLock::instance()->lock();
        QVERIFY(AppLock::instance()->is_locked());
        QVERIFY(!m_window->browser->isVisible());
        for (int account : {0, 1}) {
            CallWindow *window = call_window_of(id(account));
            QVERIFY(window && window->isVisible());
            QCOMPARE(js(window->page(), QStringLiteral("window.__call.state")).toString(),
                     QStringLiteral("connected"));
        }
        QVERIFY(TestSupport::unlock_with(QStringLiteral("secret")));
        hang_up();
        // A window the client opens while locked shows only after the unlock.
        AppLock::instance()->lock();
        js(page(0), QStringLiteral("window.fixtureCall('nobody', false); true"));
        QTRY_VERIFY_WITH_TIMEOUT(call_window_of(id(0)) != nullptr, 20000);
        QVERIFY(!call_window_of(id(0))->isVisible());
        QVERIFY(TestSupport::unlock_with(QStringLiteral("secret")));
        QVERIFY(call_window_of(id(0))->isVisible());
        remove_lock_password();
    }

    void quittingDuringACallAsksFirst()
    {
        QVERIFY(connect_call(false));
        // Closed to the background (minimized here: the test's desktop has
        // no tray), the window leaves the call on screen.
        m_window->close();
        QTRY_VERIFY(!m_window->isVisible() || m_window->isMinimized());
        QCOMPARE(CallWindow::windows().size(), 2);
        for (CallWindow *window : CallWindow::windows())
            QVERIFY(window->isVisible() && !window->isMinimized());
        m_window->showNormal();
        const auto answer = MessageBoxAnswerer::answerNextByText(QStringLiteral("Cancel"));
        m_window->closeEvent(nullptr);
        QVERIFY(answer->answered);
        QVERIFY(answer->text.contains(AccountStates::instance()->label(id(0))));
        // Still running, the call too.
        QVERIFY(!m_window->quit_requested());
        QCOMPARE(CallWindow::windows().size(), 2);
        hang_up();
    }

    void theShieldKeepsCallsToRelayedConnections_data()
    {
        QTest::addColumn<bool>("inCalls");
        QTest::newRow("kept in calls") << true;
        QTest::newRow("not in calls") << false;
    }

    void theShieldKeepsCallsToRelayedConnections()
    {
        QFETCH(bool, inCalls);
        AccountProfile::set_webrtc_shield(true);
        AccountProfile::set_webrtc_shield_in_calls(inCalls);
        // Taken up with the profile, as the switches on the Network page are.
        for (WebView *view : std::as_const(m_views)) {
            view->disable_page();
            view->enable_page();
            QVERIFY(waitForClient(view->page()));
        }
        QVERIFY(start_call(false));
        QWebEnginePage *call = call_window_of(id(0))->page();
        // Gathering done: every candidate the page will see, it has seen.
        QTRY_COMPARE_WITH_TIMEOUT(js(call, QStringLiteral("window.__call.gathering")).toString(),
                                  QStringLiteral("complete"), 20000);
        const QString candidates
            = js(call, QStringLiteral("window.__call.candidates.join('\\n')")).toString();
        QCOMPARE(candidates.contains(QStringLiteral("typ host")), !inCalls);
    }

    void mediaAskedOnceAndKeptPerAccount()
    {
        for (MediaKind kind : MediaAnswers::KINDS)
            MediaAnswers::set_answer(id(0), kind, MediaAnswers::Answer::Ask);
        const QString ask = QStringLiteral(
            "window.__media = 'waiting'; navigator.mediaDevices.getUserMedia({ audio: true, video: true })"
            ".then(function (s) { s.getTracks().forEach(function (t) { t.stop(); }); window.__media = "
            "'granted'; },"
            " function (e) { window.__media = e.name; }); true");
        js(page(0), ask);
        QTRY_VERIFY_WITH_TIMEOUT(open_question(), 10000);
        MediaQuestion *question = open_question();
        QVERIFY(question->text().contains(AccountStates::instance()->label(id(0))));
        QVERIFY(question->text().contains(QStringLiteral("camera and microphone")));
        question->button_allow()->click();
        QTRY_COMPARE(js(page(0), QStringLiteral("window.__media")).toString(), QStringLiteral("granted"));
        QCOMPARE(MediaAnswers::answer(id(0), MediaKind::Camera), MediaAnswers::Answer::Allow);
        QCOMPARE(MediaAnswers::answer(id(0), MediaKind::Microphone), MediaAnswers::Answer::Allow);
        // Kept: the next time nobody is asked.
        js(page(0), ask);
        QTRY_COMPARE(js(page(0), QStringLiteral("window.__media")).toString(), QStringLiteral("granted"));
        QVERIFY(!open_question());
        // The other account was not asked for it.
        QCOMPARE(MediaAnswers::answer(id(1), MediaKind::Camera), MediaAnswers::Answer::Allow);
        MediaAnswers::set_answer(id(1), MediaKind::Camera, MediaAnswers::Answer::Ask);
        QCOMPARE(MediaAnswers::answer(id(0), MediaKind::Camera), MediaAnswers::Answer::Allow);
        // Refused on the card: refused without a question, at once (the
        // engine's error name differs: Qt 6.11 says AbortError).
        MediaAnswers::set_answer(id(0), MediaKind::Camera, MediaAnswers::Answer::Deny);
        js(page(0), ask);
        QTRY_VERIFY(js(page(0), QStringLiteral("window.__media")).toString() != u"waiting");
        QCOMPARE(js(page(0), QStringLiteral("window.__media")).toString().endsWith(QStringLiteral("Error")),
                 true);
        QVERIFY(!open_question());
    }

    // The screen is shared only when the user says so each time: where the
    // engine lets the program choose (Qt 6.8 on) through the picker of
    // screens and windows, before that through a question for the whole
    // screen. "Never" on the card refuses without asking.
    void theScreenIsSharedOnlyWhenChosen()
    {
        js(page(0),
           QStringLiteral(
               "window.__screen = 'idle'; var b = document.createElement('button'); b.id = 'share';"
               " b.textContent = 'Share'; b.style = 'position:fixed;top:0;left:0;padding:20px;z-index:99';"
               " b.onclick = function () { window.__screen = 'waiting';"
               " navigator.mediaDevices.getDisplayMedia({ video: true }).then(function (s) {"
               " window.__screenStream = s; window.__screen = 'granted'; },"
               " function (e) { window.__screen = e.name; }); };"
               " document.body.appendChild(b); true"));
        // Pressed as a person would (the engine shares only on a gesture);
        // the page has asked once its state left "idle".
        const auto share = [this] {
            js(page(0), QStringLiteral("window.__screen = 'idle'; true"));
            QVERIFY(clickElement(m_views.at(0), QStringLiteral("share")));
            QTRY_VERIFY(js(page(0), QStringLiteral("window.__screen")).toString() != u"idle");
        };
        share();
        if (compat::DesktopMedia::supported()) {
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() || find_picker(), 10000);
            ScreenPicker *picker = find_picker();
            QVERIFY(picker);
            QVERIFY(picker->windowTitle().contains(AccountStates::instance()->label(id(0))));
            QVERIFY(picker->screen_list->count() >= 1);
            picker->screen_list->setCurrentRow(0);
            picker->btn_share->click();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(open_question(), 10000);
            QVERIFY(open_question()->text().contains(QStringLiteral("share your whole screen")));
            open_question()->button_allow()->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(js(page(0), QStringLiteral("window.__screen")).toString(),
                                  QStringLiteral("granted"), 10000);
        QTRY_VERIFY(AccountStates::instance()->media(id(0)).testFlag(MediaKind::Screen));
        js(page(0),
           QStringLiteral("window.__screenStream.getTracks().forEach(function (t) { t.stop(); }); true"));
        QTRY_VERIFY(!AccountStates::instance()->media(id(0)).testFlag(MediaKind::Screen));
        // Asked again the next time: a share is never kept as a yes.
        share();
        if (compat::DesktopMedia::supported()) {
            QTRY_VERIFY_WITH_TIMEOUT(find_picker(), 10000);
            find_picker()->reject();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(open_question(), 10000);
            open_question()->close();
        }
        QTRY_VERIFY(
            js(page(0), QStringLiteral("window.__screen")).toString().endsWith(QStringLiteral("Error")));
        MediaAnswers::set_answer(id(0), MediaKind::Screen, MediaAnswers::Answer::Deny);
        share();
        QTRY_VERIFY(
            js(page(0), QStringLiteral("window.__screen")).toString().endsWith(QStringLiteral("Error")));
        QVERIFY(!open_question() && !find_picker());
    }

    void onlyTheClientsOwnOriginsMayCapture_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<bool>("granted");
        QTest::newRow("the client") << m_server->url() << true;
        QTest::newRow("another host on the same machine") << m_server->otherHostUrl() << false;
        QTest::newRow("an outside site") << QUrl(QStringLiteral("https://example.org")) << false;
        QTest::newRow("the client's host on another scheme")
            << QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->port())) << false;
        QTest::newRow("an opaque origin (a sandboxed or data frame)")
            << QUrl(QStringLiteral("null")) << false;
    }

    // What a frame asks for carries the frame's own origin: a frame of an
    // outside site inside the client asks as that site.
    void onlyTheClientsOwnOriginsMayCapture()
    {
        QFETCH(QUrl, origin);
        QFETCH(bool, granted);
        std::optional<bool> answer;
        const compat::PermissionRequest request(origin, compat::PermissionRequest::Kind::CameraAndMicrophone,
                                                [&answer](bool given) { answer = given; });
        MediaPermissions::decide(request, id(0), m_views.at(0));
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, granted);
        QVERIFY(!open_question());
    }
};

int main(int argc, char **argv)
{
    TestSupport::requireSandbox();
    WebEngineTest::watchProfileReleases();
    // The engine's own camera and microphone, and candidates on loopback:
    // nothing of a test call touches a real device or leaves 127.0.0.1.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--use-fake-device-for-media-stream --allow-loopback-in-peer-connection");
    int status = 0;
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Tavelo"));
        TestCalls test;
        status = QTest::qExec(&test, argc, argv);
    }
    return WebEngineTest::withProfileReleases(status);
}

#include "TestCalls.moc"
