#include "MessageBoxAnswerer.h"
#include "StdoutCapture.h"
#include "WebEngineTest.h"

#include "accounts/ProcessMemory.h"
#include "compat/engine/ForceDarkMode.h"
#include "config/SettingsManager.h"
#include "models/User.h"
#include "resources/UserIcon.h"
#include "theme/ThemeManager.h"
#include "webengine/NavigationGate.h"
#include "webengine/PageController.h"
#include "webengine/WebView.h"

#include <QCoreApplication>
#include <QFile>
#include <QInputDialog>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <memory>

using namespace WebEngineTest;

class TestPageController : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;

    std::unique_ptr<WebView> openClient()
    {
        UserPtr user = User::select_by_id(1);
        if (!user)
            user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        auto view = std::make_unique<WebView>(user, 1);
        view->resize(900, 700);
        view->show();
        if (!waitForClient(view->page()))
            return nullptr;
        return view;
    }

    // The engine's renderer processes under this one.
    static int renderers()
    {
        int count = 0;
        for (const qint64 pid : ProcessMemory::tree(QCoreApplication::applicationPid())) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
                ++count;
        }
        return count;
    }

    static QVariant fixture(WebView *view, const QString &expression)
    {
        return js(view->page(), QStringLiteral("window.__fixture.") + expression);
    }

    static QStringList eventTypes(WebView *view)
    {
        return js(view->page(),
                  QStringLiteral("window.__fixture.events.map(function (e) { return e.type; })"))
            .toStringList();
    }

    // Types into the page's prompt dialog as soon as it shows.
    static void answerPrompt(const QString &text)
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->setTextValue(text);
            dialog->accept();
            timer->deleteLater();
        });
        timer->start();
        QTimer::singleShot(15000, timer, &QObject::deleteLater);
    }

    // The colour in the middle of the view, where the client's own light
    // background is. A frame not painted yet is pure black or pure white:
    // neither counts as the page shown light or dark.
    static QColor shown(WebView *view)
    {
        const QImage image = view->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Forced dark, whichever way the engine offers: the light page shows dark.
    static bool forcedDark(WebView *view)
    {
        const QColor colour = shown(view);
        return colour != QColor(Qt::black) && colour.lightness() < 128;
    }

    // Shown light, as the client paints itself.
    static bool shownLight(WebView *view)
    {
        const QColor colour = shown(view);
        return colour != QColor(Qt::white) && colour.lightness() >= 128;
    }

private slots:
    void initTestCase() { m_server = startFakeClient(this); }

    void init()
    {
        // Every test starts from a fresh theme manager following a light desktop.
        ThemeManager::stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsManager::reset();
        m_server->setAlias(QStringLiteral("/"), QStringLiteral("/index.html"));
        m_server->clearRequests();
    }

    void outsideLinksStayOutOfTheView()
    {
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("http"), QStringLiteral("https")});
        QSignalSpy addresses(view->page(), &QWebEnginePage::urlChanged);

        js(view->page(), QStringLiteral("document.getElementById('outside').click();"));
        // A link on the client's own host navigates as usual; the page asks
        // for it after the outside one, so once it is shown the outside one
        // has been decided.
        js(view->page(), QStringLiteral("document.getElementById('same-host').click();"));
        QTRY_COMPARE(view->page()->url().query(), QStringLiteral("page=2"));
        for (const QList<QVariant> &changed : std::as_const(addresses))
            QCOMPARE(changed.first().toUrl().query(), QStringLiteral("page=2"));
        QVERIFY(desktop.opened.isEmpty());
        const QString otherHost = m_server->otherHostUrl().authority();
        for (const QString &request : m_server->requests())
            QVERIFY2(!request.startsWith(otherHost), qPrintable(request));
    }

    void newWindowsOpenOnceInTheDesktopBrowser_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("direct") << QStringLiteral("outside-blank") << QStringLiteral("/outside.html?q=a b+c");
        QTest::newRow("through a redirect")
            << QStringLiteral("redirect-blank") << QStringLiteral("/outside.html?via=redirect");
    }

    void newWindowsOpenOnceInTheDesktopBrowser()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("http"), QStringLiteral("https")});
        QVERIFY(clickElement(view.get(), link));
        QTRY_COMPARE(desktop.opened.size(), 1);
        // The window is gone once its address is handed over: nothing more
        // can come from it.
        QTRY_VERIFY(view->page()->findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).isEmpty());
        QCOMPARE(desktop.opened.size(), 1);
        const QUrl opened = desktop.opened.first();
        QCOMPARE(opened.host(), QStringLiteral("localhost"));
        QCOMPARE(opened.path() + u'?' + opened.query(QUrl::FullyDecoded), expected);
        QCOMPARE(view->page()->url().path(), QStringLiteral("/"));
    }

    void outsideWindowsAreNeverFetched_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::newRow("window.open") << QStringLiteral("open");
        QTest::newRow("window.open without opener") << QStringLiteral("noopener");
        QTest::newRow("a link to a new window") << QStringLiteral("link");
        QTest::newRow("through the client's redirect") << QStringLiteral("redirect");
    }

    // A window the client opens to an outside server: the desktop gets the
    // address, and the server never hears from the account's profile.
    void outsideWindowsAreNeverFetched()
    {
        QFETCH(QString, opening);
        LoopbackServer outside(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"));
        QVERIFY(outside.start());
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("http"), QStringLiteral("https")});

        QUrl target = outside.otherHostUrl(QStringLiteral("/outside.html"));
        target.setQuery(QStringLiteral("from=") + opening);
        QString address = target.toString(QUrl::FullyEncoded);
        if (opening == u"redirect")
            address = m_server->url(QStringLiteral("/redirect")).toString() + QStringLiteral("?to=")
                + QString::fromLatin1(QUrl::toPercentEncoding(address));
        QString opener = QStringLiteral("a.href = address; a.target = '_blank';");
        if (opening == u"open")
            opener = QStringLiteral("a.href = '#'; a.onclick = function (e) { e.preventDefault();"
                                    " window.open(address); };");
        else if (opening == u"noopener")
            opener = QStringLiteral("a.href = '#'; a.onclick = function (e) { e.preventDefault();"
                                    " window.open(address, '_blank', 'noopener,noreferrer'); };");
        js(view->page(),
           QStringLiteral("(function (address) { var a = document.createElement('a');"
                          " a.id = 'new-window'; a.textContent = 'open';"
                          " a.style = 'position:fixed;top:0;left:0;padding:20px;z-index:9';")
               + opener + QStringLiteral(" document.body.appendChild(a); })(")
               + QStringLiteral("\"%1\");").arg(address));
        QVERIFY(clickElement(view.get(), QStringLiteral("new-window")));

        QTRY_COMPARE(desktop.opened.size(), 1);
        QCOMPARE(desktop.opened.first().toString(), target.toString());
        QTRY_VERIFY(view->page()->findChildren<QWebEnginePage *>().isEmpty());
        // The barrier: the test's own request, made after the hand-over,
        // is the first the outside server sees.
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        const std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(outside.otherHostUrl(QStringLiteral("/barrier")))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(outside.requests(),
                 QStringList {outside.otherHostUrl().authority() + QStringLiteral("/barrier")});
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(view->page()->url().path(), QStringLiteral("/"));
    }

    void newWindowsAreReleasedOnceHandedOver()
    {
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("http"), QStringLiteral("https")});
        const int before = renderers();
        for (int click = 1; click <= 10; ++click) {
            QVERIFY(clickElement(view.get(), QStringLiteral("outside-blank")));
            QTRY_COMPARE(desktop.opened.size(), click);
        }
        // Not one outside page is left running in the account's profile.
        QTRY_VERIFY(view->page()->findChildren<QWebEnginePage *>().isEmpty());
        QTRY_VERIFY2(renderers() <= before,
                     qPrintable(QStringLiteral("%1 renderers, %2 before").arg(renderers()).arg(before)));
    }

    void addressesFromPages_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("navigable");
        QTest::addColumn<QUrl>("forDesktop");
        const QUrl client = m_server->url();
        const QString other = m_server->otherHostUrl().toString(QUrl::RemovePath);
        QTest::newRow("the client's blob") << QUrl(QStringLiteral("blob:") + client.toString(QUrl::RemovePath)
                                                   + QStringLiteral("/1234-5678"))
                                           << true << QUrl();
        QTest::newRow("an outside blob")
            << QUrl(QStringLiteral("blob:https://other.example/1234-5678")) << false << QUrl();
        QTest::newRow("an outside blob on the test's other host")
            << QUrl(QStringLiteral("blob:") + other + QStringLiteral("/1234")) << false << QUrl();
        QTest::newRow("an opaque blob") << QUrl(QStringLiteral("blob:null/1234")) << false << QUrl();
        QTest::newRow("a mail with an attachment")
            << QUrl(QStringLiteral("mailto:a@example.org?subject=Hi&attach=/home/u/.ssh/id_rsa&body=x%26y"))
            << true << QUrl(QStringLiteral("mailto:a@example.org?subject=Hi&body=x%26y"));
        QTest::newRow("a mail with every kept field")
            << QUrl(QStringLiteral("mailto:?to=a@x.org&CC=b@x.org&bcc=c@x.org&subject=s&body=b")) << true
            << QUrl(QStringLiteral("mailto:?to=a@x.org&CC=b@x.org&bcc=c@x.org&subject=s&body=b"));
        QTest::newRow("a mail with only unknown fields")
            << QUrl(QStringLiteral("mailto:a@example.org?Attachment=%2Fetc%2Fpasswd&X=1")) << true
            << QUrl(QStringLiteral("mailto:a@example.org"));
    }

    void addressesFromPages()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, navigable);
        QFETCH(QUrl, forDesktop);
        QCOMPARE(NavigationGate::allowsNavigation(url), navigable);
        if (!forDesktop.isEmpty())
            QCOMPARE(NavigationGate::forDesktop(url).toString(QUrl::FullyEncoded),
                     forDesktop.toString(QUrl::FullyEncoded));
    }

    void aMailFromThePageKeepsOnlyItsMailFields()
    {
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("mailto")});
        // A link clicked in the page itself, as a message's mail link is.
        js(view->page(),
           QStringLiteral("var a = document.createElement('a'); a.id = 'mail-attach';"
                          " a.textContent = 'mail'; a.style = 'position:fixed;top:0;left:0';"
                          " a.href = 'mailto:a@example.org?attach=%2Fhome%2Fu%2F.ssh%2Fid_rsa"
                          "&subject=Hi'; document.body.appendChild(a);"));
        QVERIFY(clickElement(view.get(), QStringLiteral("mail-attach")));
        QTRY_COMPARE(desktop.opened.size(), 1);
        QCOMPARE(desktop.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:a@example.org?subject=Hi"));
        QCOMPARE(view->page()->url().path(), QStringLiteral("/"));
    }

    void otherSchemesFromThePageOpenNothing()
    {
        auto view = openClient();
        QVERIFY(view);
        DesktopCapture desktop({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                QStringLiteral("tavelo-test-scheme"), QStringLiteral("mailto")});
        StdoutCapture capture;
        for (const QString &id :
             {QStringLiteral("file-blank"), QStringLiteral("custom-blank"), QStringLiteral("file")})
            QVERIFY(clickElement(view.get(), id));
        QTRY_VERIFY(capture.text().contains(QStringLiteral("scheme \"tavelo-test-scheme\"")));

        // The same handler still opens mail addresses. The page asks for this
        // window after the three, and once its address is handed over no
        // window of theirs is left either: the mail is all that opened.
        QVERIFY(clickElement(view.get(), QStringLiteral("mailto-blank")));
        QTRY_VERIFY(!desktop.opened.isEmpty());
        QTRY_VERIFY(view->page()->findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly).isEmpty());
        QVERIFY2(desktop.opened.size() == 1, qPrintable(desktop.opened.value(0).toString()));
        QCOMPARE(desktop.opened.first().scheme(), QStringLiteral("mailto"));
    }

    void theDesktopHandlerTakesOnlyWebAndMailAddresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QUrl(QStringLiteral("https://example.org/a")) << true;
        QTest::newRow("http") << QUrl(QStringLiteral("http://example.org/a")) << true;
        QTest::newRow("mailto") << QUrl(QStringLiteral("mailto:a@example.org")) << true;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///usr/bin/xterm")) << false;
        QTest::newRow("smb") << QUrl(QStringLiteral("smb://host/share/run.desktop")) << false;
        QTest::newRow("javascript") << QUrl(QStringLiteral("javascript:alert(1)")) << false;
        QTest::newRow("custom") << QUrl(QStringLiteral("tavelo-test-scheme://x")) << false;
    }

    void theDesktopHandlerTakesOnlyWebAndMailAddresses()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, opened);
        DesktopCapture desktop({url.scheme()});
        StdoutCapture capture;
        QCOMPARE(PageController::openExternally(url), opened);
        QCOMPARE(desktop.opened.size(), opened ? 1 : 0);
        if (!opened)
            QVERIFY(capture.text().contains(QStringLiteral("Refused to open")));
    }

    void normalizeUrlDecodesOnlyTheQuery()
    {
        const QUrl url(QStringLiteral("https://example.org/a%20b?text=ol%C3%A1%20mundo+x&y=%2B1"));
        const QUrl normalized = PageController::normalize_url(url);
        QCOMPARE(normalized.query(QUrl::FullyDecoded), QStringLiteral("text=olá mundo+x&y=+1"));
        QCOMPARE(normalized.path(), url.path());
        QCOMPARE(normalized.host(), url.host());
    }

    void blobAndDataAddressesAreAccepted()
    {
        auto view = openClient();
        QVERIFY(view);
        js(view->page(),
           QStringLiteral("location.href = URL.createObjectURL(new Blob(['<title>blob page</title>'],"
                          " { type: 'text/html' }));"));
        QTRY_COMPARE(view->page()->title(), QStringLiteral("blob page"));
        view->page()->setUrl(QUrl(QStringLiteral("data:text/html,<title>data page</title>")));
        QTRY_COMPARE(view->page()->title(), QStringLiteral("data page"));
    }

    void permissionsGoOnlyToTheClientsHosts_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<bool>("granted");
        QTest::newRow("web client") << QUrl(QStringLiteral("https://web.whatsapp.com")) << true;
        QTest::newRow("static files") << QUrl(QStringLiteral("https://static.whatsapp.net/")) << true;
        QTest::newRow("address override") << m_server->url() << true;
        QTest::newRow("other host") << m_server->otherHostUrl() << false;
        QTest::newRow("look-alike") << QUrl(QStringLiteral("https://web.whatsapp.com.example.org")) << false;
        QTest::newRow("file") << QUrl(QStringLiteral("file:///")) << false;
    }

    void permissionsGoOnlyToTheClientsHosts()
    {
        QFETCH(QUrl, origin);
        QFETCH(bool, granted);
        QCOMPARE(PageController::isAllowedOrigin(origin), granted);
    }

    void theClientGetsNotificationAndMediaPermissions()
    {
        auto view = openClient();
        QVERIFY(view);
        QCOMPARE(js(view->page(), QStringLiteral("Notification.permission")).toString(),
                 QStringLiteral("granted"));

        js(view->page(),
           QStringLiteral("navigator.permissions.query({ name: 'camera' }).then(function (s) {"
                          " window.__camera = s.state; });"
                          "navigator.mediaDevices.getUserMedia({ video: true }).then(function () {"
                          " window.__media = 'allowed'; }, function (e) { window.__media = e.name; });"));
        QTRY_VERIFY(!js(view->page(), QStringLiteral("window.__media || ''")).toString().isEmpty());
        // No camera exists here; what matters is that the request was not refused.
        QVERIFY(js(view->page(), QStringLiteral("window.__media")).toString() != u"NotAllowedError");
    }

    void chatCommands()
    {
        auto view = openClient();
        QVERIFY(view);
        PageController *page = view->whatsapp_page;

        page->new_chat();
        QTRY_VERIFY(eventTypes(view.get()).contains(QStringLiteral("new-chat-panel")));
        page->close_conversation();
        QTRY_VERIFY(eventTypes(view.get()).contains(QStringLiteral("chat-closed")));
    }

    void openChatByNumber_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("phone");
        QTest::newRow("00 prefix with blanks and dashes")
            << QStringLiteral("00 55 11 99999-9999") << QStringLiteral("+5511999999999");
        QTest::newRow("plus kept") << QStringLiteral("+55 (11) 98888-7777")
                                   << QStringLiteral("+5511988887777");
        QTest::newRow("eight digits") << QStringLiteral("12345678") << QStringLiteral("+12345678");
        QTest::newRow("sixteen digits")
            << QStringLiteral("1234567890123456") << QStringLiteral("+12345678901234");
        QTest::newRow("five digits") << QStringLiteral("12345") << QString();
    }

    void openChatByNumber()
    {
        QFETCH(QString, entry);
        QFETCH(QString, phone);
        auto view = openClient();
        QVERIFY(view);
        std::shared_ptr<MessageBoxAnswerer::Answer> alert;
        if (phone.isEmpty())
            alert = MessageBoxAnswerer::answerNext(QMessageBox::Ok);
        answerPrompt(entry);
        view->whatsapp_page->open_chat_by_number();
        if (phone.isEmpty()) {
            QTRY_VERIFY(alert->answered);
            QCOMPARE(alert->text,
                     QStringLiteral(
                         "Invalid number! Please enter at least 9 digits, including the country code."));
            QVERIFY(fixture(view.get(), QStringLiteral("chat")).isNull());
        } else {
            QTRY_COMPARE(fixture(view.get(), QStringLiteral("chat")).toString(), phone);
        }
    }

    void anEmptyNumberDoesNothing()
    {
        auto view = openClient();
        QVERIFY(view);
        answerPrompt(QString());
        view->whatsapp_page->open_chat_by_number();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // A number given next opens its chat; had the empty answer opened
        // anything, it would have come first.
        answerPrompt(QStringLiteral("+55 11 97777-6666"));
        view->whatsapp_page->open_chat_by_number();
        QTRY_COMPARE(fixture(view.get(), QStringLiteral("chat")).toString(),
                     QStringLiteral("+5511977776666"));
        QCOMPARE(eventTypes(view.get()).count(QStringLiteral("link-clicked")), 1);
    }

    void hostileChatLinksArriveUnchanged_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("quotes") << QStringLiteral(
            "whatsapp://send?phone=5511999999999&text=\"');window.__pwned=1;('");
        QTest::newRow("backslashes") << QStringLiteral("whatsapp://send?phone=1\\\\\\\";window.__pwned=1;//");
        QTest::newRow("script end") << QStringLiteral(
            "whatsapp://send?phone=2</script><script>window.__pwned=1</script>");
        QTest::newRow("line separator") << QStringLiteral("whatsapp://send?phone=3") + QChar(0x2028)
                + QStringLiteral("window.__pwned=1;");
        QTest::newRow("click to chat")
            << QStringLiteral("https://api.whatsapp.com/send?phone=%2B5511999999999");
    }

    void hostileChatLinksArriveUnchanged()
    {
        QFETCH(QString, link);
        auto view = openClient();
        QVERIFY(view);
        view->whatsapp_page->xdg_open_chat(link);
        QTRY_VERIFY(eventTypes(view.get()).contains(QStringLiteral("chat-opened")));
        const QVariantMap opened = js(view->page(),
                                      QStringLiteral("window.__fixture.events.filter(function (e) {"
                                                     " return e.type === 'chat-opened'; })[0]"))
                                       .toMap();
        QCOMPARE(opened.value(QStringLiteral("href")).toString(), link);
        QVERIFY(js(view->page(), QStringLiteral("typeof window.__pwned")).toString() == u"undefined");
    }

    void aChatLinkWaitsForTheClientToLoad_data()
    {
        QTest::addColumn<int>("moment");
        QTest::newRow("before the first load") << 0;
        QTest::newRow("during a reload") << 1;
        // The client moves inside its document (history, fragments) without
        // loading anything: a link then goes at once.
        QTest::newRow("after in-page navigation") << 2;
    }

    // A start with a link, or a link right after a reload, must not click
    // into a document that is about to be replaced.
    void aChatLinkWaitsForTheClientToLoad()
    {
        QFETCH(int, moment);
        const QString phone = QStringLiteral("5511988887777");
        const QString link = QStringLiteral("whatsapp://send?phone=") + phone;
        std::unique_ptr<WebView> view;
        if (moment == 2) {
            view = openClient();
            QVERIFY(view);
            js(view->page(),
               QStringLiteral("history.pushState({}, '', '/chat/1'); location.hash = 'x'; true"));
            QTRY_VERIFY(view->page()->url().fragment() == u"x");
            view->whatsapp_page->xdg_open_chat(link);
        } else if (moment == 1) {
            view = openClient();
            QVERIFY(view);
            QSignalSpy started(view->page(), &QWebEnginePage::loadStarted);
            QSignalSpy loads(view->page(), &QWebEnginePage::loadFinished);
            view->page()->triggerAction(QWebEnginePage::Reload);
            QVERIFY(started.wait(20000));
            view->whatsapp_page->xdg_open_chat(link);
            QVERIFY(loads.wait(20000));
        } else {
            UserPtr user = User::select_by_id(1);
            if (!user)
                user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
            view = std::make_unique<WebView>(user, 1);
            view->whatsapp_page->xdg_open_chat(link);
            view->show();
            QVERIFY(waitForClient(view->page()));
        }
        QTRY_COMPARE(fixture(view.get(), QStringLiteral("chat")).toString(), phone);
    }

    void aToastShowsTheMessageUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes and markup") << QStringLiteral("Ana's \"work\" </div> phone");
        QTest::newRow("placeholders") << QStringLiteral("50%1 off %2");
    }

    void aToastShowsTheMessageUnchanged()
    {
        QFETCH(QString, name);
        auto view = openClient();
        QVERIFY(view);
        view->whatsapp_page->show_toast(name, 800);
        QTRY_COMPARE(js(view->page(),
                        QStringLiteral("(document.querySelector('[data-tavelo-toast]') || {}).textContent"))
                         .toString(),
                     name);
        QCOMPARE(js(view->page(),
                    QStringLiteral("getComputedStyle(document.querySelector('[data-tavelo-toast]'))"
                                   ".backgroundColor"))
                     .toString(),
                 QStringLiteral("rgb(51, 51, 51)"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !js(view->page(), QStringLiteral("!!document.querySelector('[data-tavelo-toast]')")).toBool(),
            3000);
    }

    void theThemeReachesTheClient()
    {
        auto view = openClient();
        QVERIFY(view);
        QTRY_VERIFY(js(view->page(),
                       QStringLiteral("!!window._taveloWAWebThemeController &&"
                                      " window._taveloWAWebThemeController.is_ready()"))
                        .toBool());
        ThemeManager::set_theme(ThemeManager::Type::Dark);
        QTRY_COMPARE(
            js(view->page(), QStringLiteral("document.getElementById('theme-label').textContent")).toString(),
            QStringLiteral("dark"));
        QCOMPARE(js(view->page(), QStringLiteral("localStorage.getItem('theme')")).toString(),
                 QStringLiteral("\"dark\""));
        QCOMPARE(js(view->page(), QStringLiteral("localStorage.getItem('system-theme-mode')")).toString(),
                 QStringLiteral("false"));

        ThemeManager::set_theme(ThemeManager::Type::Light);
        QTRY_COMPARE(
            fixture(view.get(), QStringLiteral("themes[window.__fixture.themes.length - 1]")).toString(),
            QStringLiteral("light"));

        // A theme picked inside the client gives way to the program's.
        js(view->page(), QStringLiteral("fixtureUserPicksTheme('dark', true);"));
        QTRY_COMPARE(
            js(view->page(), QStringLiteral("document.getElementById('theme-label').textContent")).toString(),
            QStringLiteral("light"));
        QVERIFY(!view->whatsapp_page->_force_dark_mode_fallback_active);
        QTRY_VERIFY(shownLight(view.get()));
    }

    void aFailingControllerFallsBackToForcedDark()
    {
        m_server->setAlias(QStringLiteral("/"), QStringLiteral("/noapp.html"));
        StdoutCapture capture;
        UserPtr user = User::select_by_id(1);
        if (!user)
            user = User::create_new_user(QString(), UserIcon::ICON_DEFAULT);
        auto view = std::make_unique<WebView>(user, 4);
        view->resize(900, 700);
        view->show();
        ThemeManager::set_theme(ThemeManager::Type::Dark);

        QTRY_VERIFY_WITH_TIMEOUT(view->whatsapp_page && view->whatsapp_page->_force_dark_mode_fallback_active,
                                 20000);
        QTRY_VERIFY(capture.text().contains(QStringLiteral(
            "[Tavelo WAWeb Theme Controller] Controller #4 activated ForceDarkMode fallback.\n")));
        QVERIFY(capture.text().contains(
            QStringLiteral("[Tavelo WAWeb Theme Controller] Controller #4 failed. ")));
        QVERIFY(compat::ForceDarkMode::isEnabled(view->profile));
        // One reload for the fallback, then no more.
        const QString root = m_server->url().authority() + u'/';
        QTRY_COMPARE(m_server->requests().count(root), 2);
        QTRY_VERIFY(forcedDark(view.get()));
        QCOMPARE(js(view->page(), QStringLiteral("localStorage.getItem('theme')")).toString(),
                 QStringLiteral("\"light\""));

        ThemeManager::set_theme(ThemeManager::Type::Light);
        QTRY_VERIFY(shownLight(view.get()));
        QVERIFY(!compat::ForceDarkMode::isEnabled(view->profile));
        QSignalSpy loads(view->page(), &QWebEnginePage::loadStarted);
        ThemeManager::set_theme(ThemeManager::Type::Dark);
        QTRY_VERIFY(forcedDark(view.get()));
        // A reload would have started before the page answers a script
        // asked after the change.
        QCOMPARE(js(view->page(), QStringLiteral("1 + 1")).toInt(), 2);
        QVERIFY(loads.isEmpty());
        QCOMPARE(m_server->requests().count(root), 2);
        QCOMPARE(capture.text().count(QStringLiteral("activated ForceDarkMode fallback")), 1);

        // Another account keeps its own rendering.
        m_server->setAlias(QStringLiteral("/"), QStringLiteral("/index.html"));
        auto other = std::make_unique<WebView>(User::create_new_user(QStringLiteral("Other")), 5);
        other->show();
        QVERIFY(waitForClient(other->page()));
        // Dark by the client's own theme, which its controller set; the
        // engine's forced rendering stays off for its profile.
        QVERIFY(!compat::ForceDarkMode::isEnabled(other->profile));
        QTRY_COMPARE(js(other->page(), QStringLiteral("document.getElementById('theme-label').textContent"))
                         .toString(),
                     QStringLiteral("dark"));
        QVERIFY(!other->whatsapp_page->_force_dark_mode_fallback_active);
        other->shutdown();
        other->remove_files();
        User::select_by_id(other->user->row_id())->remove();
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestPageController)
#include "TestPageController.moc"
