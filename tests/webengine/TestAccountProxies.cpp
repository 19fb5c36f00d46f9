#include "ComboChoice.h"
#include "LogCapture.h"
#include "SocksProxy.h"
#include "TinyProxy.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/settings/PageNetwork.h"
#include "gui/settings/Settings.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "proxy/ProxyManager.h"
#include "ui_PageNetwork.h"
#include "webengine/WebView.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <algorithm>
#include <memory>

using namespace WebEngineTest;

// Every account at once through its own proxy, by way of the routing proxy:
// account 1 behind tinyproxy, account 2 behind MicroSocks (SOCKS 5), account 3
// with no proxy of its own and none configured globally (so it follows the
// desktop, which in a test has none: run-test clears the proxy variables). The fake client is served as
// "tavelo.test" (nss_wrapper), because the engine sends loopback addresses past any proxy. Every request
// reaches the fake client once, whichever way it came, so the direct ones are those that neither proxy
// logged.
class TestAccountProxies : public QObject
{
    Q_OBJECT

private:
    struct Counts
    {
        int http = 0;
        int otherHttp = 0;
        int socks = 0;
        int direct = 0;
    };

    LoopbackServer *m_server = nullptr;
    QTemporaryDir m_dir;
    QTemporaryDir m_otherDir;
    std::unique_ptr<TinyProxy> m_http;
    std::unique_ptr<TinyProxy> m_otherHttp;
    std::unique_ptr<SocksProxy> m_socks;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<LogCapture> m_log;

    Counts counts() const
    {
        const QString client = LocalProxies::clientAddress(m_server);
        Counts counts;
        counts.http = m_http->forwarded(client);
        counts.otherHttp = m_otherHttp->forwarded(client);
        counts.socks = m_socks->connectionsTo(m_server->port());
        const QString site = QStringLiteral("%1:%2/").arg(QLatin1String(LocalProxies::HOST),
                                                          QString::number(m_server->port()));
        const QStringList requests = m_server->requests();
        const int served
            = int(std::count_if(requests.cbegin(), requests.cend(),
                                [&site](const QString &request) { return request.startsWith(site); }));
        counts.direct = served - counts.http - counts.otherHttp - counts.socks;
        return counts;
    }

    // Waits until no request has arrived for a moment (late icon requests of
    // the pages), so that counts taken next are stable.
    Counts settle() const
    {
        Counts last = counts();
        forever
        {
            QTest::qWait(400);
            const Counts now = counts();
            if (now.http == last.http && now.otherHttp == last.otherHttp && now.socks == last.socks
                && now.direct == last.direct)
                return now;
            last = now;
        }
    }

    // Loads account `index`'s client again where it is (shown or not) and
    // returns what each way carried meanwhile.
    Counts reloadAccount(int index)
    {
        const Counts before = settle();
        WebView *view = m_window->browser->web_views().at(index - 1);
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        if (!loaded.wait(20000) || !loaded.first().first().toBool() || !waitForClient(view->page()))
            qWarning("account %d did not load", index);
        const Counts after = settle();
        return Counts {after.http - before.http, after.otherHttp - before.otherHttp,
                       after.socks - before.socks, after.direct - before.direct};
    }

    // Each account's reload went its own way only.
    void checkEachAccount(const QList<int> &httpAccounts, const QList<int> &otherHttpAccounts,
                          const QList<int> &socksAccounts)
    {
        for (int index = 1; index <= 3; ++index) {
            const Counts moved = reloadAccount(index);
            const QString what = QStringLiteral("account %1: http %2, other http %3, socks %4, direct %5")
                                     .arg(index)
                                     .arg(moved.http)
                                     .arg(moved.otherHttp)
                                     .arg(moved.socks)
                                     .arg(moved.direct);
            const bool http = httpAccounts.contains(index);
            const bool otherHttp = otherHttpAccounts.contains(index);
            const bool socks = socksAccounts.contains(index);
            const bool direct = !http && !otherHttp && !socks;
            QVERIFY2((moved.http > 0) == http && (moved.otherHttp > 0) == otherHttp
                         && (moved.socks > 0) == socks && (moved.direct > 0) == direct && moved.http >= 0
                         && moved.otherHttp >= 0 && moved.socks >= 0 && moved.direct >= 0,
                     qPrintable(what));
        }
    }

private slots:
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        m_server = LocalProxies::serveFakeClient(this);
        QVERIFY(m_server);
        m_http = std::make_unique<TinyProxy>(m_dir.path());
        QVERIFY(m_http->start());
        m_otherHttp = std::make_unique<TinyProxy>(m_otherDir.path());
        QVERIFY(m_otherHttp->start());
        m_socks = std::make_unique<SocksProxy>();
        QVERIFY(m_socks->start());

        SettingsManager::set(QStringLiteral("storage-whats/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("storage-whats/proxy/proxyType"), QStringLiteral("HttpProxy"));
        SettingsManager::set(QStringLiteral("storage-whats/proxy/hostName"), QStringLiteral("127.0.0.1"));
        SettingsManager::set(QStringLiteral("storage-whats/proxy/port"), QString::number(m_http->port()));
        SettingsManager::set(QStringLiteral("2/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("2/proxy/proxyType"), QStringLiteral("Socks5Proxy"));
        SettingsManager::set(QStringLiteral("2/proxy/hostName"), QStringLiteral("127.0.0.1"));
        SettingsManager::set(QStringLiteral("2/proxy/port"), QString::number(m_socks->port()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(User::create_new_user());

        // As at start-up: the router before any profile, the global
        // configuration before the first window.
        QVERIFY(ProxyManager::start_router());
        ProxyManager::apply();
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("127.0.0.1"));
        m_window = WindowFixture::open();
        QVERIFY2(m_window, qPrintable(m_http->log()));
        // All three loaded at once, each its own way.
        const Counts start = settle();
        QVERIFY(start.http > 0);
        QVERIFY(start.socks > 0);
        QVERIFY(start.direct > 0);
        QCOMPARE(start.otherHttp, 0);
    }

    void cleanupTestCase()
    {
        if (!m_window)
            return;
        if (m_window->app_settings)
            m_window->close_settings();
        QStringList secrets;
        for (const QString &id : {QStringLiteral("storage-whats"), QStringLiteral("2"), QStringLiteral("3")})
            secrets << ProxyManager::router_credentials(id)->secret;
        WindowFixture::close(m_window);
        // The router's secrets are in no log line and no file.
        const QByteArray written = TestSupport::everythingWritten();
        for (const QString &secret : std::as_const(secrets)) {
            QVERIFY(!m_log->text().contains(secret));
            QVERIFY(!written.contains(secret.toLatin1()));
        }
        m_log.reset();
    }

    void eachAccountThroughItsOwnProxy() { checkEachAccount({1}, {}, {2}); }

    void switchingChangesNoAccountsWay()
    {
        m_window->browser->page_buttons.value(2)->click();
        QCOMPARE(m_window->browser->web_views().indexOf(m_window->browser->current_webview()), 1);
        checkEachAccount({1}, {}, {2});
        m_window->browser->page_buttons.value(3)->click();
        checkEachAccount({1}, {}, {2});
    }

    // An account put to sleep and woken loads again through its own proxy:
    // its profile kept the router's answer.
    void aWokenAccountKeepsItsWay()
    {
        m_window->browser->page_buttons.value(1)->click();
        WebView *view = m_window->browser->web_views().at(1);
        const Counts before = settle();
        QVERIFY(view->suspend());
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->wake();
        QVERIFY(loaded.wait(20000));
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(waitForClient(view->page()));
        const Counts after = settle();
        QVERIFY(after.socks > before.socks);
        QCOMPARE(after.http, before.http);
        QCOMPARE(after.otherHttp, before.otherHttp);
        QCOMPARE(after.direct, before.direct);
    }

    void theNetworkPageMovesOnlyThatAccount()
    {
        auto *page = WindowFixture::openPage<PageNetwork>(m_window.get(), QStringLiteral("btn_page_network"));
        QVERIFY(page);
        page->accountSelector->setCurrentIndex(2);
        QCOMPARE(page->_prefix(), QStringLiteral("2/proxy/"));
        QVERIFY(ComboChoice::choose(page->ui->proxyComboBox, QStringLiteral("HttpProxy")));
        page->ui->setPort->setFocus();
        page->ui->setPort->selectAll();
        QTest::keyClicks(page->ui->setPort, QString::number(m_otherHttp->port()));
        QTest::keyClick(page->ui->setPort, Qt::Key_Return);
        page->ui->btn_ok->click();
        QCOMPARE(SettingsManager::get(QStringLiteral("2/proxy/port")).toString(),
                 QString::number(m_otherHttp->port()));
        m_window->close_settings();
        checkEachAccount({1}, {2}, {});
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestAccountProxies)
#include "TestAccountProxies.moc"
