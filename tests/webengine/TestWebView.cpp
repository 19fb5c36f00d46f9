/*
 * Drives a real WebView against a loopback server that plays the client, and checks what becomes
 * of the page, the profile, the account and the settings. A test usually opens its own view, waits
 * until the client is ready, acts through page scripts, synthetic input or settings, and reads the
 * outcome back from the page, the view, captured standard output or the server's request list. The
 * server, the settings store and the account with id 1 are shared: init() clears the settings and
 * the recorded requests, while a test that changes the account's zoom or enabled state puts it
 * back itself. Settings are written before the view opens unless the test is about changing them
 * live.
 */
#include "StdoutCapture.h"
#include "WebEngineTest.h"

#include "accounts/AccountStates.h"
#include "config/Database.h"
#include "config/SettingsManager.h"
#include "core/Constants.h"
#include "debug/engine/CrashDumpHandler.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "spelling/DictionariesManager.h"
#include "webengine/AccountProfile.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <csignal>
#include <memory>

using namespace WebEngineTest;

// QtTest calls the private slots in the order they stand here. A slot ending in _data supplies the
// rows for the one named without it, and init() runs again for each row.
class TestWebView : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase(). Tests that stop it start it again on the same port, so the
    // client's address stays the same for the whole run.
    LoopbackServer *m_server = nullptr;

    // Finds account 1 or creates it, so that successive tests, and the child processes of the
    // restart test, work on one account and one storage folder. Tests also fetch it directly with
    // select_by_id(1), which relies on the first account created getting that id.
    static UserPtr firstUser()
    {
        if (const UserPtr existing = User::select_by_id(1))
            return existing;
        return User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
    }

    // The caller owns the view, and leaving the test's scope destroys it. It is shown but its page
    // need not be loaded yet, so callers use waitForClient() before they run scripts.
    std::unique_ptr<WebView> openView(const UserPtr &user, int index = 1)
    {
        auto view = std::make_unique<WebView>(user, index);
        view->resize(900, 700);
        view->show();
        return view;
    }

private slots:
    void initTestCase()
    {
        m_server = startFakeClient(this);
        // A wrong APP_PATH() is noticed here at once; a later test renames another script in this
        // folder and expects the program to miss it.
        QVERIFY(QFileInfo(APP_PATH() + QStringLiteral("/webengine/theme_controller.js")).isFile());
    }

    void init()
    {
        // Without this, one row's user agent or cache size would still be set for the next, and
        // the row that sets no keys would test nothing.
        SettingsManager::reset();
        m_server->clearRequests();
    }

    // The account is tracked before its view opens, and the spy is made only after the client is
    // ready, so changes during loading are not counted.
    void unreadCountFollowsTheTitle()
    {
        const UserPtr user = firstUser();
        AccountStates *states = AccountStates::instance();
        states->track(user, 1);
        auto view = openView(user);
        QVERIFY(waitForClient(view->page()));
        QSignalSpy counts(states, &AccountStates::changed);

        // The title is pasted unescaped between double quotes in the script, so it must hold no
        // quote or backslash.
        const auto setTitle = [&](const QString &title) {
            js(view->page(), QStringLiteral("document.title = %1;").arg(QStringLiteral("\"%1\"").arg(title)));
        };
        // Each count is awaited before the next title is set. Two quick changes could otherwise
        // merge, and the total of four signals (3, 0, 1, 7) would not be exact.
        setTitle(QStringLiteral("(3) WhatsApp"));
        QTRY_COMPARE(states->count(user->id()), 3);
        setTitle(QStringLiteral("WhatsApp"));
        QTRY_COMPARE(states->count(user->id()), 0);
        // The count the client writes, not every digit of the title.
        setTitle(QStringLiteral("(1) chats, 2 calls"));
        QTRY_COMPARE(states->count(user->id()), 1);

        // The last change happens in a hidden view: the count has to keep arriving while the
        // account is not on screen.
        view->hide();
        js(view->page(), QStringLiteral("fixtureSetUnread(7);"));
        QTRY_COMPARE(states->count(user->id()), 7);
        // Each new number was announced once, for this account.
        QCOMPARE(counts.size(), 4);
        // The signal's first argument is the account's id. as_const keeps the loop from detaching
        // the spy's list.
        for (const QList<QVariant> &each : std::as_const(counts))
            QCOMPARE(each.first().toString(), user->id());
        // Undoes track(), because the AccountStates instance is shared and lives on after this
        // test.
        states->forget(user->id());
    }

    // Checks that page storage is kept in two ways: from one view to the next, and within one view
    // across disable_page() and enable_page().
    void theProfileIsPersistentAndNamedAfterTheAccount()
    {
        const UserPtr user = firstUser();
        {
            // This view lives only in the block, so it is gone before the second one opens the
            // same storage; the second has to find the value in what was stored.
            auto view = openView(user);
            QCOMPARE(view->profile->storageName(), QStringLiteral("storage-whats"));
            QVERIFY(!view->profile->isOffTheRecord());
            QCOMPARE(view->storage_path(),
                     qEnvironmentVariable("XDG_DATA_HOME")
                         + QStringLiteral("/Tavelo/QtWebEngine/storage-whats"));
            QVERIFY(waitForClient(view->page()));
            js(view->page(), QStringLiteral("localStorage.setItem('probe', 'kept');"));
        }
        auto again = openView(user);
        QVERIFY(waitForClient(again->page()));
        QCOMPARE(js(again->page(), QStringLiteral("localStorage.getItem('probe')")).toString(),
                 QStringLiteral("kept"));

        // Crash reports list the profiles of the live views only.
        const auto registered = [](QWebEngineProfile *profile) {
            // The handler keeps QPointers, so the raw pointer is wrapped to be looked up in its
            // list.
            return CrashDumpHandler::crash_handler().profiles().contains(
                QPointer<QWebEngineProfile>(profile));
        };
        QPointer<QWebEngineProfile> before = again->profile;
        QVERIFY(registered(before));
        // Drops the page and the profile but leaves the view alive, so the same view can bring
        // them back below.
        again->disable_page();
        QVERIFY(!again->profile);
        QVERIFY(!again->whatsapp_page);
        // A destroyed profile turns its QPointer null, so a null entry here would mean the handler
        // still lists the one just dropped.
        for (const QPointer<QWebEngineProfile> &profile : CrashDumpHandler::crash_handler().profiles())
            QVERIFY(profile);
        // Builds a new profile over the same storage folder; it has to be registered anew, and the
        // value stored by the first view must still be there.
        again->enable_page();
        QVERIFY(again->profile);
        QVERIFY(registered(again->profile));
        QVERIFY(waitForClient(again->page()));
        QCOMPARE(js(again->page(), QStringLiteral("localStorage.getItem('probe')")).toString(),
                 QStringLiteral("kept"));
    }

    // Starts this executable twice, once to store a value and once to read it, so nothing held in
    // memory can carry it over. Naming the slot on the command line makes QtTest run that test
    // function alone, with initTestCase() before it.
    void signInSurvivesARestart()
    {
        const auto phase = [this](const QString &name) -> QString {
            QProcess child;
            // The child gets this process's variables plus two: the phase that restartPhase()
            // reads, and the port. Page storage belongs to an origin, which includes the port, so
            // both children must use the same one or the second would find nothing.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TAVELO_RESTART_PHASE"), name);
            environment.insert(QStringLiteral("TAVELO_TEST_PORT"), QString::number(m_server->port()));
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("restartPhase")});
            // On a timeout the child is killed and waited for again, so that it has ended before
            // the QProcess is destroyed, and its output becomes the failure message.
            if (!child.waitForFinished(90000)) {
                child.kill();
                child.waitForFinished();
                return QStringLiteral("the %1 phase did not end: ").arg(name)
                    + QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
            }
            // An empty string stands for success. The exit status is checked beside the code
            // because the code of a crashed process means nothing.
            return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                ? QString()
                : QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        };
        // Each child starts a fake client of its own on this port, so the parent has to free it
        // first.
        m_server->stop();
        const QString written = phase(QStringLiteral("write"));
        const QString read = phase(QStringLiteral("read"));
        // The server comes back before the results are checked: a failing QVERIFY2 returns at once
        // and would leave the remaining tests without it.
        QVERIFY(m_server->start(m_server->port()));
        QVERIFY2(written.isEmpty(), qPrintable(written));
        QVERIFY2(read.isEmpty(), qPrintable(read));
    }

    // Run by signInSurvivesARestart in a process of its own.
    void restartPhase()
    {
        // The variable is set only for the children, so in an ordinary run this slot skips itself.
        const QString phase = qEnvironmentVariable("TAVELO_RESTART_PHASE");
        if (phase.isEmpty())
            QSKIP("runs as a child of signInSurvivesARestart");
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        if (phase == u"write")
            js(view->page(), QStringLiteral("localStorage.setItem('session', 'signed-in');"));
        else
            QCOMPARE(js(view->page(), QStringLiteral("localStorage.getItem('session')")).toString(),
                     QStringLiteral("signed-in"));
        view->shutdown();
    }

    // Uses an account of its own, because the other tests go on using the storage of account 1.
    void removeFilesDeletesBothProfileFolders()
    {
        const UserPtr user = User::create_new_user(QStringLiteral("Temporary"));
        auto view = openView(user, 2);
        QVERIFY(waitForClient(view->page()));
        js(view->page(), QStringLiteral("localStorage.setItem('x', '1');"));
        // Both paths are taken while the view still has its files: after remove_files() the view
        // returns an empty storage path.
        const QString storage = view->storage_path();
        const QString cache = view->cachePath();
        // The folder has to be seen first, otherwise its absence further down would not prove that
        // anything was deleted.
        QTRY_VERIFY(QDir(storage).exists());
        // The profile is let go before its folders are deleted, so the engine is no longer using
        // them.
        view->shutdown();
        view->remove_files();
        QTRY_VERIFY(!QDir(storage).exists());
        QTRY_VERIFY(!QDir(cache).exists());
        QVERIFY(view->storage_path().isEmpty());
        user->remove();
    }

    // The server is down for the first load and returns later, and the test never asks for another
    // load itself.
    void aFailedLoadRetriesEveryFiveSeconds()
    {
        m_server->stop();
        // Capturing starts before the view opens, since the message is printed as soon as the
        // first load fails.
        StdoutCapture capture;
        auto view = openView(firstUser());
        QSignalSpy loads(view.get(), &QWebEngineView::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), 15000);
        QCOMPARE(loads.first().first().toBool(), false);
        QVERIFY(capture.text().contains(QStringLiteral("You are not connected to the Internet.\n")));
        // Zoomed while the client cannot be reached: the retries keep it.
        view->set_zoom_factor_page(0.1);
        // Two steps of 0.1 take the zoom from 1.0 to 1.2. Below it is multiplied by ten and
        // rounded, giving 12, so floating-point error does not matter.
        view->set_zoom_factor_page(0.1);

        // The same port again, so that the address the view keeps trying is answered. A successful
        // load within fifteen seconds can then only come from the view's own retry.
        QVERIFY(m_server->start(m_server->port()));
        QTRY_VERIFY_WITH_TIMEOUT(loads.last().first().toBool(), 15000);
        QVERIFY(waitForClient(view->page()));
        QCOMPARE(qRound(view->zoomFactor() * 10), 12);
        // The error page in between did not count as a broken theme controller.
        QVERIFY(!view->whatsapp_page->_force_dark_mode_fallback_active);
        QVERIFY(!capture.text().contains(QStringLiteral("ForceDarkMode fallback")));
        // And the account keeps it.
        view->shutdown();
        QCOMPARE(qRound(User::select_by_id(1)->zoomFactor() * 10), 12);
        // Later tests open account 1 too and expect it at its normal zoom.
        User::select_by_id(1)->setZoomFactor(1.0);
    }

    void aCrashedRendererIsReloaded()
    {
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        js(view->page(), QStringLiteral("window.__beforeCrash = true;"));
        const qint64 pid = view->page()->renderProcessPid();
        // The check also guards the kill() below: a pid of 0 would send SIGKILL to the test's
        // whole process group.
        QVERIFY(pid > 0);

        // The capture and the spy start after the first load, so they record only what the crash
        // brings about.
        StdoutCapture capture;
        QSignalSpy loads(view.get(), &QWebEngineView::loadFinished);
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(capture.text().contains(QStringLiteral("Tab renderer crashed (status=")),
                                 10000);
        QVERIFY(capture.text().contains(QStringLiteral("Reloading...")));
        // The list is tested for emptiness first because last() needs an element. Only the latest
        // load has to have succeeded.
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && loads.last().first().toBool(), 10000);
        QVERIFY(waitForClient(view->page()));
        // A different pid shows that a new process renders the page, not the old one.
        QVERIFY(view->page()->renderProcessPid() != pid);
    }

    // After shutdown(), load_page(), enable_page() and a second shutdown() must all leave the view
    // without a page.
    void nothingReloadsAfterShutdown()
    {
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        view->shutdown();
        QVERIFY(view->is_shutting_down());
        QVERIFY(!view->whatsapp_page);
        QVERIFY(!view->profile);
        // Forgets this view's own first load, so that the count at the end starts from zero.
        m_server->clearRequests();
        view->load_page();
        view->enable_page();
        view->shutdown();
        QVERIFY(!view->whatsapp_page);
        // Barrier: a fresh view of the same account loads; it alone asked for the page.
        view.reset();
        auto fresh = openView(firstUser());
        QVERIFY(waitForClient(fresh->page()));
        // The fresh view accounts for one request of the root page; a second would have come from
        // the view that was shut down.
        QCOMPARE(m_server->requests().count(m_server->url().authority() + u'/'), 1);
    }

    void theShownAccountStoresItsZoom()
    {
        const UserPtr user = firstUser();
        // Set before the view opens, because the view starts from the account's stored zoom.
        user->setZoomFactor(1.0);
        auto view = openView(user);
        QVERIFY(waitForClient(view->page()));
        view->set_zoom_factor_page(0.1);
        view->set_zoom_factor_page(0.1);
        QCOMPARE(qRound(view->zoomFactor() * 100), 120);
        view->shutdown();
        QCOMPARE(qRound(User::select_by_id(1)->zoomFactor() * 100), 120);

        // Built without openView() so that it is never shown. It starts from the stored 1.2, so if
        // a hidden view saved its zoom, the added 0.3 would turn the 120 expected below into 150.
        auto hidden = std::make_unique<WebView>(User::select_by_id(1), 3);
        QVERIFY(waitForClient(hidden->page()));
        hidden->set_zoom_factor_page(0.3);
        hidden->shutdown();
        QCOMPARE(qRound(User::select_by_id(1)->zoomFactor() * 100), 120);
        user->setZoomFactor(1.0);
    }

    // Cache sizes are written in mebibytes and expected in bytes: 50 becomes 50 * 1048576 =
    // 52428800. A name that is not known falls back to USER_AGENT.
    void perAccountProfileSettings_data()
    {
        QTest::addColumn<QString>("userAgentName");
        QTest::addColumn<QString>("expectedAgent");
        QTest::addColumn<QString>("cacheSize");
        QTest::addColumn<qint64>("expectedCache");
        QTest::newRow("unknown name")
            << QStringLiteral("Netscape 4") << USER_AGENT << QStringLiteral("50") << qint64(50) * 1048576;
        QTest::newRow("Linux Firefox")
            << QStringLiteral("Linux Firefox")
            << QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 "
                              "Firefox/121.0")
            << QStringLiteral("200") << qint64(200) * 1048576;
        // Null strings mean that the key is not written at all, and an expected cache of 0 means
        // that the size is not compared.
        QTest::newRow("no keys") << QString() << USER_AGENT << QString() << qint64(0);
    }

    void perAccountProfileSettings()
    {
        QFETCH(QString, userAgentName);
        QFETCH(QString, expectedAgent);
        QFETCH(QString, cacheSize);
        QFETCH(qint64, expectedCache);
        // isNull() rather than isEmpty(): only a null QString, as in the "no keys" row, leaves the
        // setting untouched.
        if (!userAgentName.isNull())
            SettingsManager::set(QStringLiteral("storage-whats/user_agent"), userAgentName);
        if (!cacheSize.isNull())
            SettingsManager::set(QStringLiteral("performance/cache_size_max"), cacheSize);
        auto view = openView(firstUser());
        QCOMPARE(view->profile->httpUserAgent(), expectedAgent);
        // The profile returns an int, and QCOMPARE wants the same type on both sides, hence the
        // cast.
        if (expectedCache > 0)
            QCOMPARE(qint64(view->profile->httpCacheMaximumSize()), expectedCache);
        QVERIFY(waitForClient(view->page()));
        QCOMPARE(js(view->page(), QStringLiteral("navigator.userAgent")).toString(), expectedAgent);
    }

    void theIdentificationIsTheEnginesOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("browser");
        // The engine's own identification, untouched by the program: its
        // Chromium version's major number is the one to name.
        QWebEngineProfile bare;
        const QString major
            = QRegularExpression(QStringLiteral("Chrome/(\\d+)\\.")).match(bare.httpUserAgent()).captured(1);
        // Without a match the rows would look for "Chrome/.0.0.0"; stopping here shows the agent
        // that did not fit.
        QVERIFY2(!major.isEmpty(), qPrintable(bare.httpUserAgent()));
        const QString chrome = QStringLiteral("Chrome/%1.0.0.0").arg(major);
        QTest::newRow("Default") << QStringLiteral("Default") << chrome;
        QTest::newRow("Linux Chrome") << QStringLiteral("Linux Chrome") << chrome;
        QTest::newRow("Windows Chrome") << QStringLiteral("Windows Chrome") << chrome;
        QTest::newRow("Mac Chrome") << QStringLiteral("Mac Chrome") << chrome;
        QTest::newRow("Windows Edge")
            << QStringLiteral("Windows Edge") << QStringLiteral("Edg/%1.0.0.0").arg(major);
        // This version is fixed and does not follow the engine's.
        QTest::newRow("Linux Firefox") << QStringLiteral("Linux Firefox") << QStringLiteral("Firefox/121.0");
    }

    // What the page reads and what the server gets name the browser the
    // engine is: its own Chromium major version.
    void theIdentificationIsTheEnginesOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, browser);
        QVERIFY(AccountProfile::chromium_major_version() >= 102);
        SettingsManager::set(QStringLiteral("storage-whats/user_agent"), name);
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        const QString agent = js(view->page(), QStringLiteral("navigator.userAgent")).toString();
        QVERIFY2(agent.contains(browser), qPrintable(agent));
        // The header the server received and the value scripts read must be the same text, not
        // merely name the same browser.
        QCOMPARE(QString::fromLatin1(m_server->userAgentOf(QStringLiteral("/"))), agent);
    }

    void pinchZoomCanBeSwitchedOff_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::newRow("pinch on") << false;
        QTest::newRow("pinch off") << true;
    }

    // Sends a two-finger pinch and reads the page's scale. Switched on, it is enough that the
    // scale grows past 1.1; switched off, it must stay exactly 1.0.
    void pinchZoomCanBeSwitchedOff()
    {
        QFETCH(bool, disabled);
        SettingsManager::set(QStringLiteral("web/disable_pinch"), disabled);
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        // The engine takes its input in a child widget, which the view names as its focus proxy;
        // events sent to the view itself would not reach the page.
        QWidget *target = view->focusProxy();
        QVERIFY(target);
        // Listens in the capture phase, so the press is noted before a handler further down the
        // page could stop it.
        js(view->page(),
           QStringLiteral("window.__pressed = false; document.addEventListener('mousedown',"
                          " function () { window.__pressed = true; }, true); true"));
        const QPointF centre(450, 350);
        const auto send = [&](Qt::NativeGestureType type, qreal value) {
            QNativeGestureEvent gesture(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                        target->mapToGlobal(centre), value, QPointF(), 1);
            QApplication::sendEvent(target, &gesture);
        };
        send(Qt::BeginNativeGesture, 0);
        // A pinch arrives as many small changes between a begin and an end event; ten of 0.1 go
        // well past the threshold checked below.
        for (int i = 0; i < 10; ++i)
            send(Qt::ZoomNativeGesture, 0.1);
        send(Qt::EndNativeGesture, 0);
        // visualViewport.scale reflects pinching only, so the view's own zoom factor does not
        // affect it.
        const auto scale
            = [&] { return js(view->page(), QStringLiteral("window.visualViewport.scale")).toDouble(); };
        if (disabled) {
            // Barrier: input reaches the page in order, so once a later press
            // has arrived, the gestures would have too.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
            QTRY_VERIFY(js(view->page(), QStringLiteral("window.__pressed")).toBool());
            QCOMPARE(scale(), 1.0);
        } else {
            QTRY_VERIFY(scale() > 1.1);
        }
    }

    // The page creates a connection without asking for any policy, so the "relay" read back must
    // come from the shield. With no relay server configured, that policy leaves no candidate to
    // gather.
    void theWebrtcShieldHidesLocalAddresses()
    {
        SettingsManager::set(QStringLiteral("privacy/webrtc_shield"), true);
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        // Gathering may finish early and set done, but the description is stored only by the
        // three-second timer. The wait below therefore asks for both.
        js(view->page(), QStringLiteral(R"js(
            window.__rtc = { candidates: [], done: false };
            var pc = new RTCPeerConnection({ iceServers: [] });
            window.__rtc.policy = pc.getConfiguration().iceTransportPolicy;
            pc.onicecandidate = function (e) {
                if (e.candidate) window.__rtc.candidates.push(e.candidate.candidate); else window.__rtc.done = true;
            };
            pc.createDataChannel("probe");
            pc.createOffer().then(function (offer) { return pc.setLocalDescription(offer); });
            setTimeout(function () { window.__rtc.done = true; window.__rtc.sdp = pc.localDescription.sdp; }, 3000);
        )js"));
        // The offer is complete once the page has kept its description.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(view->page(), QStringLiteral("window.__rtc.done && typeof window.__rtc.sdp === 'string'"))
                .toBool(),
            10000);
        QCOMPARE(js(view->page(), QStringLiteral("window.__rtc.policy")).toString(), QStringLiteral("relay"));
        QCOMPARE(js(view->page(), QStringLiteral("window.__rtc.candidates.length")).toInt(), 0);
        // "typ host" is how a session description marks a candidate with one of the machine's own
        // addresses.
        QVERIFY(!js(view->page(), QStringLiteral("String(window.__rtc.sdp)"))
                     .toString()
                     .contains(QStringLiteral("typ host")));
    }

    // The counterpart of the shield test: without the shield, the same steps must yield a
    // candidate, or the zero counted there would prove nothing.
    void withoutTheShieldPagesSeeHostCandidates()
    {
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        js(view->page(), QStringLiteral(R"js(
            window.__rtc = { candidates: [] };
            var pc = new RTCPeerConnection({ iceServers: [] });
            pc.onicecandidate = function (e) { if (e.candidate) window.__rtc.candidates.push(e.candidate.candidate); };
            pc.createDataChannel("probe");
            pc.createOffer().then(function (offer) { return pc.setLocalDescription(offer); });
        )js"));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(view->page(), QStringLiteral("window.__rtc.candidates.length")).toInt() > 0, 10000);
    }

    void aMissingShieldFileIsReportedAndIgnored()
    {
        SettingsManager::set(QStringLiteral("privacy/webrtc_shield"), true);
        const QString file = APP_PATH() + QStringLiteral("/webengine/webrtc_shield.js");
        const QString moved = file + QStringLiteral(".away");
        QVERIFY(QFile::rename(file, moved));
        StdoutCapture capture;
        auto view = openView(firstUser());
        // Put back before the first check, since a failing check returns at once and would leave
        // the script missing for later tests. The view has already tried to read it by now, and
        // its message is in the capture.
        QFile::rename(moved, file);
        QVERIFY(capture.text().contains(QStringLiteral("Error injecting WebRTC shield: ")));
        QVERIFY(waitForClient(view->page()));
    }

    void developerToolsOpenInTheirOwnWindow()
    {
        const UserPtr user = firstUser();
        auto view = openView(user);
        QVERIFY(waitForClient(view->page()));
        view->open_devtools();
        QWebEngineView *tools = view->devtools_view();
        QVERIFY(tools);
        QVERIFY(tools->isVisible());
        // The account was created with an empty name, and the title then says "Account".
        QCOMPARE(tools->windowTitle(), QStringLiteral("DevTools - Account"));
        QCOMPARE(tools->size(), QSize(1100, 700));
        QCOMPARE(view->page()->devToolsPage(), tools->page());
        QCOMPARE(tools->page()->profile(), view->profile.data());
        // A second call must reuse the open window instead of making another.
        view->open_devtools();
        QCOMPARE(view->devtools_view(), tools);
        view->shutdown();
        QVERIFY(!view->devtools_view());
    }

    void theContextMenuIsTrimmedAndCopiesTheHoveredLink()
    {
        // Empty files are enough because no word is checked here: the menu takes its languages
        // from the file names, and readme.txt must not become one.
        QTemporaryDir dictionaries;
        for (const char *name : {"en_US.bdic", "pt_BR.bdic", "readme.txt"}) {
            QFile file(dictionaries.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        DictionariesManager::set_spell_folder(dictionaries.path());
        DictionariesManager::set_lang(QStringLiteral("en_US"));
        auto view = openView(firstUser());
        QVERIFY(waitForClient(view->page()));
        // Hover the link first, as the pointer does on its way to a right click.
        const QVariantList rect = js(view->page(),
                                     QStringLiteral("(function(){var r=document.getElementById("
                                                    "'outside').getBoundingClientRect();"
                                                    "return [r.left + 10, r.top + r.height / 2];})()"))
                                      .toList();
        // A spot ten pixels into the link, at half its height. Page coordinates serve as widget
        // coordinates only while the zoom is 1.0.
        const QPoint point(rect.at(0).toInt(), rect.at(1).toInt());
        QWidget *target = view->focusProxy();
        QTest::mouseMove(target, point);
        // The link under the pointer is reported back from the page some time after the move, and
        // the click needs it in place.
        QTRY_VERIFY(!view->whatsapp_page->link_context.isEmpty());
        QTest::mouseClick(target, Qt::RightButton, {}, point);

        QMenu *menu = nullptr;
        QTRY_VERIFY((menu = view->findChild<QMenu *>()) && menu->isVisible());
        QStringList texts;
        // The & marks a keyboard mnemonic and can stand anywhere in the text, so it is taken out
        // before comparing.
        for (QAction *action : menu->actions())
            texts << action->text().remove(u'&');
        for (const char *gone :
             {"Back", "Forward", "Reload", "View page source", "Save page", "Open link in new tab",
              "Open link in new window", "Save link", "Copy image address", "Paste and match style"})
            QVERIFY2(!texts.contains(QLatin1String(gone)), qPrintable(texts.join(u'|')));
        // Also shows that the menu is in English; in another language the absent entries above
        // would pass without being removed.
        QVERIFY2(texts.contains(QStringLiteral("Copy link address")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("Check Spelling")));

        // Filled with another text first, so that an earlier clipboard content cannot pass for the
        // copied link.
        QApplication::clipboard()->setText(QStringLiteral("something else"));
        for (QAction *action : menu->actions()) {
            if (action->text().remove(u'&') == u"Copy link address")
                action->trigger();
        }
        QCOMPARE(QApplication::clipboard()->text(), view->whatsapp_page->link_context);
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("localhost")));

        // The dictionaries of the folder, the chosen one ticked.
        QMenu *languages = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->menu() && action->text() == u"Select Language")
                languages = action->menu();
        }
        QVERIFY(languages);
        QStringList names;
        for (QAction *language : languages->actions()) {
            names << language->text();
            QCOMPARE(language->isChecked(), language->text() == u"en_US");
        }
        // Sorted because the order in the menu is not what is tested here.
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("en_US"), QStringLiteral("pt_BR")}));
        {
            StdoutCapture chosen;
            // trigger() toggles a checkable entry as a click does: pt_BR gets its tick here, and
            // en_US loses its tick in the next block.
            for (QAction *language : languages->actions()) {
                if (language->text() == u"pt_BR")
                    language->trigger();
            }
            QVERIFY(
                chosen.text().contains(QStringLiteral("Linguagem selecionada via menu de contexto: pt_BR")));
        }
        // Ticked beside the one already chosen: both check the text.
        QCOMPARE(view->profile->spellCheckLanguages(),
                 (QStringList {QStringLiteral("en_US"), QStringLiteral("pt_BR")}));
        {
            StdoutCapture removed;
            for (QAction *language : languages->actions()) {
                if (language->text() == u"en_US")
                    language->trigger();
            }
            QVERIFY(
                removed.text().contains(QStringLiteral("Linguagem removida via menu de contexto: en_US")));
        }
        // The single-language setting follows too: with en_US gone, it names the language that is
        // left.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckLanguage"), QString()).toString(),
                 QStringLiteral("pt_BR"));
        QCOMPARE(view->profile->spellCheckLanguages(), QStringList {QStringLiteral("pt_BR")});

        StdoutCapture capture;
        for (QAction *action : menu->actions()) {
            if (action->text() == u"Check Spelling") {
                QVERIFY(action->isChecked());
                action->trigger();
            }
        }
        QVERIFY(capture.text().contains(QStringLiteral("Correção ortográfica: False")));
        // The fallback passed is true, so the comparison fails if the menu did not write the
        // setting at all.
        QCOMPARE(SettingsManager::get(QStringLiteral("system/spellCheckers"), true), QVariant(false));
        QVERIFY(!view->profile->isSpellCheckEnabled());
        menu->close();
    }

    void theChosenLanguageReachesTheProfile()
    {
        // As an older version left it: one language, no list.
        SettingsManager::remove(QStringLiteral("system/spellCheckLanguages"));
        SettingsManager::set(QStringLiteral("system/spellCheckLanguage"), QStringLiteral("pt_BR"));
        auto view = openView(firstUser());
        // Nothing has set "system/spellCheckers" since init(), so this also checks that spell
        // checking is on by default.
        QVERIFY(view->profile->isSpellCheckEnabled());
        QCOMPARE(view->profile->spellCheckLanguages(), QStringList {QStringLiteral("pt_BR")});
        SettingsManager::set(QStringLiteral("system/spellCheckLanguage"), QStringLiteral("en_US"));
        SettingsManager::set(QStringLiteral("system/spellCheckers"), false);
        // Applies the changed settings to the profile already open. The language is taken over
        // even though checking is switched off at the same time.
        view->configure_spellcheck();
        QCOMPARE(view->profile->spellCheckLanguages(), QStringList {QStringLiteral("en_US")});
        QVERIFY(!view->profile->isSpellCheckEnabled());
    }

    void aDisabledAccountHasNoProfile()
    {
        const UserPtr user = firstUser();
        // Disabled before the view is built, so the view is created with neither a profile nor a
        // page, and load_page() must not make them.
        user->setEnable(false);
        auto view = openView(user);
        QVERIFY(!view->profile);
        QVERIFY(!view->whatsapp_page);
        view->load_page();
        QVERIFY(!view->whatsapp_page);
        // The account is shared through firstUser(), and left disabled it would give later views
        // no page.
        user->setEnable(true);
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
TAVELO_WEBENGINE_TEST_MAIN(TestWebView)
#include "TestWebView.moc"
