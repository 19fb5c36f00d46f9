#include "LogCapture.h"
#include "NotificationTestSupport.h"
#include "StdoutCapture.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "accounts/NotificationSound.h"
#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/tray/SysTrayManager.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "notifications/IconRenderer.h"
#include "notifications/NotificationService.h"
#include "notifications/PortalNotificationBackend.h"
#include "notifications/WindowsNotificationBackend.h"
#include "webengine/WebView.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

using namespace WebEngineTest;
using namespace NotificationTestSupport;

namespace {

// A backend that fails on every notification.
class FailingBackend final : public NotificationBackend
{
public:
    int calls = 0;
    void notify(const NotificationOrigin &, std::shared_ptr<QWebEngineNotification>, const QString &,
                const QString &) override
    {
        ++calls;
        throw std::runtime_error("the desktop said no");
    }
};

} // namespace

// The two backends that do not need the freedesktop service: the desktop
// portal of Flatpak (a fake one on the private bus) and the tray's balloons
// of Windows, forced here because they are portable code.
class TestNotificationBackends : public QObject
{
    Q_OBJECT

private:
    QProcess m_portal;
    std::unique_ptr<MainWindow> m_window;
    QList<WebView *> m_views;

    static QDBusInterface control()
    {
        return QDBusInterface(QStringLiteral("org.freedesktop.portal.Desktop"),
                              QStringLiteral("/io/github/tavelo/FakePortal"),
                              QStringLiteral("io.github.tavelo.FakePortal"));
    }
    static QJsonArray calls()
    {
        return jsonCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                        QStringLiteral("/io/github/tavelo/FakePortal"),
                        QStringLiteral("io.github.tavelo.FakePortal"), QStringLiteral("Notifications"));
    }
    static QStringList keys(const QJsonValue &call)
    {
        QStringList list;
        for (const QJsonValue &key : call.toObject().value(QStringLiteral("keys")).toArray())
            list << key.toString();
        return list;
    }
    static QStringList baseKeys(const QStringList &more = {})
    {
        QStringList list {QStringLiteral("body"), QStringLiteral("default-action"),
                          QStringLiteral("priority"), QStringLiteral("title")};
        list += more;
        list.sort();
        return list;
    }

    // Every account's service uses `backend` from now on.
    template<typename Backend> std::shared_ptr<Backend> use()
    {
        auto backend = std::make_shared<Backend>();
        NotificationService::set_process_backend(backend);
        for (WebView *view : std::as_const(m_views))
            view->notification_service->backend = backend;
        return backend;
    }

    void raise(int index, const QString &title, const QString &tag,
               const QString &body = QStringLiteral("Hello"))
    {
        js(m_views.at(index - 1)->page(),
           QStringLiteral("window.fixtureNotify('%1', '%2', '%3', '/avatar.png'); true")
               .arg(title, body, tag));
    }

    QStringList pageEvents(int index, const QString &type)
    {
        return NotificationTestSupport::pageEvents(m_views.at(index - 1)->page(), type,
                                                   QStringLiteral("tag"));
    }

    // Raises a notification and waits for `attempts` AddNotification calls.
    QJsonArray deliver(int index, const QString &title, const QString &tag, int attempts,
                       const QString &body = QStringLiteral("Hello"))
    {
        auto *portal
            = dynamic_cast<PortalNotificationBackend *>(NotificationService::process_backend().get());
        if (!portal) {
            QTest::qFail("the portal backend is not in use", __FILE__, __LINE__);
            return QJsonArray();
        }
        QSignalSpy finished(portal, &PortalNotificationBackend::delivered);
        const qsizetype before = calls().size();
        raise(index, title, tag, body);
        // The backend is done with it only once its last attempt was answered.
        if (!QTest::qWaitFor([&] { return finished.size() == 1 && calls().size() >= before + attempts; },
                             20000)) {
            QTest::qFail("the portal did not get the expected calls", __FILE__, __LINE__);
            return QJsonArray();
        }
        const QJsonArray all = calls();
        QJsonArray made;
        for (qsizetype i = before; i < all.size(); ++i)
            made.append(all.at(i));
        return made;
    }

    void showFirstAccountAndHide()
    {
        m_window->browser->switch_to_page(m_views.at(0), m_window->browser->page_buttons.value(1));
        m_window->hide();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(startFake(m_portal, QStringLiteral(TAVELO_FAKE_PORTAL), {QStringLiteral("0")},
                          QStringLiteral("org.freedesktop.portal.Desktop")));
        startFakeClient(this);
        QVERIFY(User::create_new_user());
        QVERIFY(User::create_new_user());
        m_window = std::make_unique<MainWindow>();
        m_window->show();
        m_views = m_window->browser->web_views();
        for (WebView *view : std::as_const(m_views))
            QVERIFY(waitForClient(view->page()));
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_portal.terminate();
        m_portal.waitForFinished();
    }

    void init()
    {
        SettingsManager::remove(QStringLiteral("notification/show_photo"));
        // The tests of the account's name switch it on; the others look at the rest.
        SettingsManager::set(QStringLiteral("notification/show_account"), false);
        for (WebView *view : std::as_const(m_views)) {
            for (const QString &key : NotificationSound::keys(view->user->id()))
                SettingsManager::remove(key);
        }
        control().call(QStringLiteral("RefuseFields"), QStringList());
    }

    // A ring is shown as a call: urgent, in the desktop's category for calls.
    void aRingIsAnUrgentCallOnThePortal()
    {
        use<PortalNotificationBackend>();
        const QJsonArray made = deliver(1, QStringLiteral("Ana"), QStringLiteral("call-1"), 1,
                                        QStringLiteral("Incoming voice call"));
        QCOMPARE(made.size(), 1);
        const QJsonObject call = made.first().toObject();
        QCOMPARE(call.value(QStringLiteral("priority")).toString(), QStringLiteral("urgent"));
        QCOMPARE(call.value(QStringLiteral("category")).toString(), QStringLiteral("call.incoming"));
    }

    void whatRings_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rings");
        QTest::newRow("a voice call")
            << QStringLiteral("Ana") << QStringLiteral("Incoming voice call") << true;
        QTest::newRow("a video call, said in the title")
            << QStringLiteral("Incoming video call") << QStringLiteral("Ana") << true;
        QTest::newRow("in Portuguese")
            << QStringLiteral("Ana") << QStringLiteral("Chamada de voz recebida") << true;
        QTest::newRow("a message about a call")
            << QStringLiteral("Ana") << QStringLiteral("Call me later") << false;
        QTest::newRow("a missed call")
            << QStringLiteral("Ana") << QStringLiteral("Missed voice call") << false;
    }

    void whatRings()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, rings);
        QCOMPARE(NotificationService::rings(title, message), rings);
    }

    void portalTakingEverythingGetsOneCall()
    {
        use<PortalNotificationBackend>();
        const QJsonArray made = deliver(1, QStringLiteral("Ana"), QStringLiteral("chat-ana"), 1);
        QCOMPARE(made.size(), 1);
        const QJsonObject call = made.first().toObject();
        QCOMPARE(
            keys(call),
            baseKeys({QStringLiteral("icon"), QStringLiteral("display-hint"), QStringLiteral("category")}));
        QCOMPARE(call.value(QStringLiteral("title")).toString(), QStringLiteral("Ana"));
        QCOMPARE(call.value(QStringLiteral("body")).toString(), QStringLiteral("Hello"));
        QCOMPARE(call.value(QStringLiteral("priority")).toString(), QStringLiteral("normal"));
        QCOMPARE(call.value(QStringLiteral("default-action")).toString(), QStringLiteral("focus"));
        QCOMPARE(call.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
        QCOMPARE(call.value(QStringLiteral("display-hint")).toArray(),
                 QJsonArray {QStringLiteral("show-as-new")});
        QCOMPARE(call.value(QStringLiteral("icon-kind")).toString(), QStringLiteral("bytes"));
        const QImage icon = QImage::fromData(
            QByteArray::fromBase64(call.value(QStringLiteral("icon-png")).toString().toLatin1()), "PNG");
        QCOMPARE(icon.size(), QSize(64, 64));
        QVERIFY(QRegularExpression(QStringLiteral("^tavelo-page-1-[0-9a-f]{32}$"))
                    .match(call.value(QStringLiteral("id")).toString())
                    .hasMatch());
        // The portal shows it; the page is told.
        QTRY_COMPARE(
            pageEvents(1, QStringLiteral("notification-displayed")).count(QStringLiteral("chat-ana")), 1);
    }

    // The account's name in the title, its sound as the portal names it: a
    // silent account asks for silence, a file goes over as an open file.
    void portalNamesTheAccountAndItsSound()
    {
        use<PortalNotificationBackend>();
        SettingsManager::remove(QStringLiteral("notification/show_account"));
        const UserPtr second = m_views.at(1)->user;
        second->setName(QStringLiteral("Work"));
        NotificationSound silent;
        silent.kind = NotificationSound::Kind::None;
        silent.save(second->id());
        QTemporaryDir folder;
        NotificationSound bell;
        bell.kind = NotificationSound::Kind::File;
        bell.file = folder.filePath(QStringLiteral("bell.oga"));
        QFile file(bell.file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("OggS");
        file.close();
        bell.save(m_views.at(0)->user->id());

        const QJsonArray work = deliver(2, QStringLiteral("Ana"), QStringLiteral("chat-ana-work"), 1);
        const QJsonArray home = deliver(1, QStringLiteral("Rui"), QStringLiteral("chat-rui-home"), 1);
        second->setName(QString());
        QCOMPARE(work.size(), 1);
        QCOMPARE(work.first().toObject().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Ana — Work"));
        QCOMPARE(work.first().toObject().value(QStringLiteral("sound")).toString(), QStringLiteral("silent"));
        QCOMPARE(home.size(), 1);
        const QJsonObject call = home.first().toObject();
        QCOMPARE(call.value(QStringLiteral("title")).toString(), QStringLiteral("Rui — Account 1"));
        QCOMPARE(call.value(QStringLiteral("sound-kind")).toString(), QStringLiteral("file"));
        QVERIFY(call.value(QStringLiteral("sound-fd-valid")).toBool());
    }

    void portalRefusingTheHintLearnsIt()
    {
        auto portal = use<PortalNotificationBackend>();
        control().call(QStringLiteral("RefuseFields"), QStringList {QStringLiteral("display-hint")});
        StdoutCapture out;
        const QJsonArray first = deliver(1, QStringLiteral("Bia"), QStringLiteral("chat-bia"), 2);
        QCOMPARE(first.size(), 2);
        QVERIFY(first.at(0).toObject().value(QStringLiteral("refused")).toBool());
        QCOMPARE(keys(first.at(1)), baseKeys({QStringLiteral("icon")}));
        QVERIFY(!first.at(1).toObject().value(QStringLiteral("refused")).toBool());
        QCOMPARE(out.text(),
                 QStringLiteral(
                     "[Portal] Notification payload extended with icon field and extra fields failed.\n"));
        QVERIFY(portal->_supports_icon_field);
        QVERIFY(!portal->_supports_extra_fields);

        const QJsonArray second = deliver(1, QStringLiteral("Bia"), QStringLiteral("chat-bia-2"), 1);
        QCOMPARE(second.size(), 1);
        QCOMPARE(keys(second.at(0)), baseKeys({QStringLiteral("icon")}));
    }

    void portalRefusingEverythingFallsBackToBase()
    {
        auto portal = use<PortalNotificationBackend>();
        control().call(QStringLiteral("RefuseFields"), QStringList {QStringLiteral("*")});
        StdoutCapture out;
        const QJsonArray first = deliver(1, QStringLiteral("Caio"), QStringLiteral("chat-caio"), 4);
        QCOMPARE(first.size(), 4);
        QCOMPARE(
            keys(first.at(0)),
            baseKeys({QStringLiteral("icon"), QStringLiteral("display-hint"), QStringLiteral("category")}));
        QCOMPARE(keys(first.at(1)), baseKeys({QStringLiteral("icon")}));
        QCOMPARE(keys(first.at(2)), baseKeys({QStringLiteral("display-hint"), QStringLiteral("category")}));
        QCOMPARE(keys(first.at(3)), baseKeys());
        QCOMPARE(
            out.text(),
            QStringLiteral("[Portal] Notification payload extended with icon field and extra fields failed.\n"
                           "[Portal] Notification payload extended with icon field failed.\n"
                           "[Portal] Notification payload extended with extra fields failed.\n"
                           "[Portal] Notification failed: refused by the test\n"));
        QVERIFY(!portal->_supports_icon_field);
        QVERIFY(!portal->_supports_extra_fields);
        QVERIFY(
            !pageEvents(1, QStringLiteral("notification-displayed")).contains(QStringLiteral("chat-caio")));

        // Both groups stay off, even once the portal would take them.
        control().call(QStringLiteral("RefuseFields"), QStringList());
        const QJsonArray next = deliver(1, QStringLiteral("Caio"), QStringLiteral("chat-caio-2"), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(keys(next.at(0)), baseKeys());
    }

    // A stuck portal: the window keeps running, the notification is dropped
    // without teaching anything, and the next one, once the portal answers
    // again, goes out whole.
    void aHungPortalFreezesNothingAndLosesNothingLater()
    {
        auto portal = use<PortalNotificationBackend>();
        QSignalSpy finished(portal.get(), &PortalNotificationBackend::delivered);
        StdoutCapture out;
        control().call(QStringLiteral("Hang"), uint(PortalNotificationBackend::CALL_TIMEOUT_MS + 2000));
        NotificationTestSupport::LoopWatch watch;
        raise(1, QStringLiteral("Gil"), QStringLiteral("chat-gil"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        const qint64 longestGap = watch.longestGap();
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY2(longestGap < PortalNotificationBackend::CALL_TIMEOUT_MS / 2,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longestGap)));
        QVERIFY(out.text().startsWith(QStringLiteral("[Portal] Notification failed: ")));
        QVERIFY(portal->_supports_icon_field);
        QVERIFY(portal->_supports_extra_fields);

        const QJsonArray next = deliver(1, QStringLiteral("Gil"), QStringLiteral("chat-gil-2"), 1);
        QCOMPARE(next.size(), 1);
        QCOMPARE(
            keys(next.at(0)),
            baseKeys({QStringLiteral("icon"), QStringLiteral("display-hint"), QStringLiteral("category")}));
    }

    void idsOfOnePageDiffer()
    {
        use<PortalNotificationBackend>();
        const QString first = deliver(2, QStringLiteral("Dani"), QStringLiteral("chat-dani"), 1)
                                  .at(0)
                                  .toObject()
                                  .value(u"id")
                                  .toString();
        const QString second = deliver(2, QStringLiteral("Dani"), QStringLiteral("chat-dani"), 1)
                                   .at(0)
                                   .toObject()
                                   .value(u"id")
                                   .toString();
        QVERIFY(first.startsWith(QStringLiteral("tavelo-page-2-")));
        QVERIFY(second.startsWith(QStringLiteral("tavelo-page-2-")));
        QVERIFY(first != second);
    }

    void photoOffSendsTheDefaultIcon()
    {
        use<PortalNotificationBackend>();
        SettingsManager::set(QStringLiteral("notification/show_photo"), false);
        const QJsonObject call
            = deliver(1, QStringLiteral("Eva"), QStringLiteral("chat-eva"), 1).at(0).toObject();
        QFile defaultIcon(IconRenderer::default_icon());
        QVERIFY(defaultIcon.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromBase64(call.value(QStringLiteral("icon-png")).toString().toLatin1()),
                 defaultIcon.readAll());
    }

    void portalFocusSwitchesToTheSender()
    {
        use<PortalNotificationBackend>();
        showFirstAccountAndHide();
        const QString id = deliver(2, QStringLiteral("Fabi"), QStringLiteral("chat-fabi"), 1)
                               .at(0)
                               .toObject()
                               .value(u"id")
                               .toString();

        // Other actions do nothing. The barrier: an id the backend never sent
        // still brings the window up, on the account already shown; had the
        // other action acted, the second account would be shown.
        control().call(QStringLiteral("InvokeNotification"), id, QStringLiteral("something-else"));
        control().call(QStringLiteral("InvokeNotification"), QStringLiteral("tavelo-page-9-unknown"),
                       QStringLiteral("focus"));
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_window->browser->current_webview(), m_views.at(0));

        m_window->hide();
        control().call(QStringLiteral("InvokeNotification"), id, QStringLiteral("focus"));
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_window->browser->current_webview(), m_views.at(1));
        QTRY_VERIFY(
            pageEvents(2, QStringLiteral("notification-clicked")).contains(QStringLiteral("chat-fabi")));
        QTRY_COMPARE(js(m_views.at(1)->page(), QStringLiteral("window.__fixture.chat")).toString(),
                     QStringLiteral("chat-fabi"));
    }

    void failingBackendDropsOnlyThatNotification()
    {
        auto failing = use<FailingBackend>();
        LogCapture log;
        raise(1, QStringLiteral("Ivo"), QStringLiteral("chat-ivo"));
        QTRY_COMPARE(failing->calls, 1);
        QVERIFY(log.text().contains(QStringLiteral("Notification backend failed; dropping notification")));
        QVERIFY(log.text().contains(QStringLiteral("the desktop said no")));
        raise(2, QStringLiteral("Ivo"), QStringLiteral("chat-ivo-2"));
        QTRY_COMPARE(failing->calls, 2);
    }

    void trayBalloonFocusesTheLastSender()
    {
        use<WindowsNotificationBackend>();
        showFirstAccountAndHide();
        raise(1, QStringLiteral("Gil"), QStringLiteral("chat-gil"));
        QTRY_VERIFY(
            pageEvents(1, QStringLiteral("notification-displayed")).contains(QStringLiteral("chat-gil")));
        raise(2, QStringLiteral("Hugo"), QStringLiteral("chat-hugo"));
        QTRY_VERIFY(
            pageEvents(2, QStringLiteral("notification-displayed")).contains(QStringLiteral("chat-hugo")));

        emit SysTrayManager::instance()->tray_icon().messageClicked();

        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_window->browser->current_webview(), m_views.at(1));
        QTRY_VERIFY(
            pageEvents(2, QStringLiteral("notification-clicked")).contains(QStringLiteral("chat-hugo")));
        QVERIFY(!pageEvents(1, QStringLiteral("notification-clicked")).contains(QStringLiteral("chat-gil")));
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestNotificationBackends)
#include "TestNotificationBackends.moc"
