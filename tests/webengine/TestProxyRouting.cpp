#include "SocksProxy.h"
#include "TinyProxy.h"
#include "WebEngineTest.h"
#include "WindowFixture.h"

#include "config/SettingsManager.h"
#include "gui/accounts/Browser.h"
#include "gui/accounts/PageButton.h"
#include "gui/window/MainWindow.h"
#include "models/User.h"
#include "proxy/ProxyManager.h"
#include "webengine/WebView.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <memory>

using namespace WebEngineTest;

// The program as it runs when its routing proxy could not start: the
// application proxy follows the shown account. Real proxies from the
// distribution on loopback: tinyproxy for HTTP and MicroSocks
// for SOCKS 5, each writing its own log. The engine never sends loopback
// addresses or single-label names through a proxy, so the fake client is
// served as "tavelo.test", which nss_wrapper (preloaded by the test's
// environment and into both proxies) resolves to 127.0.0.1.
class TestProxyRouting : public QObject
{
    Q_OBJECT

private:
    LoopbackServer *m_server = nullptr;
    QTemporaryDir m_dir;
    std::unique_ptr<TinyProxy> m_http;
    std::unique_ptr<SocksProxy> m_socks;
    std::unique_ptr<MainWindow> m_window;

    // Requests for the fake client that tinyproxy forwarded.
    int viaHttp() const { return m_http->forwarded(LocalProxies::clientAddress(m_server)); }
    // Connections to the fake client that MicroSocks opened.
    int viaSocks() const { return m_socks->connectionsTo(m_server->port()); }
    // Requests the fake client answered, through a proxy or not.
    int served() const
    {
        return int(m_server->requests().count(QStringLiteral("%1:%2/").arg(
            QLatin1String(LocalProxies::HOST), QString::number(m_server->port()))));
    }

    // Waits until neither proxy has logged anything new for a moment (late
    // icon requests of the pages), so that counts taken next are stable.
    void settle()
    {
        int http = -1;
        int socks = -1;
        while (http != viaHttp() || socks != viaSocks()) {
            http = viaHttp();
            socks = viaSocks();
            QTest::qWait(400);
        }
    }

    // Shows the account and, once its profile has taken up the new proxy, has
    // its page load the client anew: the first request after the switch
    // already goes through the account's proxy.
    void showAndLoad(int index)
    {
        WebView *view = m_window->browser->web_views().at(index - 1);
        QSignalSpy noticed(view, &WebView::proxy_change_noticed);
        m_window->browser->page_buttons.value(index)->click();
        QVERIFY(noticed.wait(10000));
        QSignalSpy loaded(view->page(), &QWebEnginePage::loadFinished);
        view->load_page();
        QVERIFY(loaded.wait(20000));
        QVERIFY2(loaded.first().first().toBool(), "the page did not load");
        QVERIFY(waitForClient(view->page()));
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"/usr/bin/tinyproxy", "/usr/bin/microsocks"})
            QVERIFY2(QFile::exists(QLatin1String(tool)), "a proxy is missing: run scripts/bootstrap");
        m_server = LocalProxies::serveFakeClient(this);
        QVERIFY(m_server);

        m_http = std::make_unique<TinyProxy>(m_dir.path());
        QVERIFY(m_http->start());
        m_socks = std::make_unique<SocksProxy>();
        QVERIFY(m_socks->start());

        SettingsManager::set(QStringLiteral("proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("proxy/proxyType"), QStringLiteral("HttpProxy"));
        SettingsManager::set(QStringLiteral("proxy/hostName"), QStringLiteral("127.0.0.1"));
        SettingsManager::set(QStringLiteral("proxy/port"), QString::number(m_http->port()));
        SettingsManager::set(QStringLiteral("3/proxy/proxyEnable"), true);
        SettingsManager::set(QStringLiteral("3/proxy/proxyType"), QStringLiteral("Socks5Proxy"));
        SettingsManager::set(QStringLiteral("3/proxy/hostName"), QStringLiteral("127.0.0.1"));
        SettingsManager::set(QStringLiteral("3/proxy/port"), QString::number(m_socks->port()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(User::create_new_user());

        // As at start-up: the global proxy before the first window.
        ProxyManager::apply();
        m_window = WindowFixture::open();
        QVERIFY2(m_window, qPrintable(m_http->log()));
        // The first account is shown at start: every page came through the
        // global HTTP proxy.
        QTRY_VERIFY(viaHttp() >= 3);
        QCOMPARE(viaSocks(), 0);
    }

    void cleanupTestCase()
    {
        WindowFixture::close(m_window);
        m_http.reset();
        m_socks.reset();
    }

    void accountWithItsOwnSocksProxy()
    {
        settle();
        const int http = viaHttp();
        const int socks = viaSocks();
        const qsizetype logged = m_http->log().size();
        showAndLoad(3);
        QTRY_VERIFY(viaSocks() > socks);
        QVERIFY2(viaHttp() == http, qPrintable(m_http->log().mid(logged)));
    }

    void accountWithoutItsOwnProxyUsesTheGlobalOne()
    {
        settle();
        const int http = viaHttp();
        const int socks = viaSocks();
        showAndLoad(2);
        QTRY_VERIFY(viaHttp() > http);
        QCOMPARE(viaSocks(), socks);
    }

    void noProxyKindGoesDirect()
    {
        SettingsManager::set(QStringLiteral("proxy/proxyType"), QStringLiteral("NoProxy"));
        settle();
        const int http = viaHttp();
        const int socks = viaSocks();
        const int before = served();
        const qsizetype logged = m_http->log().size();
        showAndLoad(1);
        QVERIFY(served() > before);
        // A last request of the page's own, answered: tinyproxy logs a request
        // before it forwards it, so one of the page's that went through it
        // would be in its log by now.
        WebView *view = m_window->browser->web_views().at(0);
        js(view->page(),
           QStringLiteral("(function(){var x=new XMLHttpRequest();"
                          "x.open('GET','/proxy-barrier',false);x.send();return x.status;})()"));
        QVERIFY(
            !m_server->requests().filter(QRegularExpression(QStringLiteral("/proxy-barrier$"))).isEmpty());
        QVERIFY2(viaHttp() == http, qPrintable(m_http->log().mid(logged)));
        QCOMPARE(viaSocks(), socks);
    }
};

TAVELO_WEBENGINE_TEST_MAIN(TestProxyRouting)
#include "TestProxyRouting.moc"
