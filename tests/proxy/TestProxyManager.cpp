#include "LogCapture.h"
#include "StdoutCapture.h"
#include "TestMain.h"

#include "config/SettingsManager.h"
#include "proxy/CredentialStore.h"
#include "proxy/ProxyManager.h"

#include <QAuthenticator>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>

// No session bus here, so no credential store can be reached.
class TestProxyManager : public QObject
{
    Q_OBJECT

private:
    static void configure(const QString &prefix, bool enabled, const QString &type,
                          const QString &host = QString(), const QString &port = QString(),
                          const QString &user = QString())
    {
        SettingsManager::set(prefix + QStringLiteral("proxyEnable"), enabled);
        SettingsManager::set(prefix + QStringLiteral("proxyType"), type);
        SettingsManager::set(prefix + QStringLiteral("hostName"), host);
        SettingsManager::set(prefix + QStringLiteral("port"), port);
        SettingsManager::set(prefix + QStringLiteral("user"), user);
    }

private slots:
    void init()
    {
        SettingsManager::reset();
        QNetworkProxy::setApplicationProxy(QNetworkProxy());
    }

    // First, so that it sees the one message of the run.
    void withoutAStoreThePasswordLivesForTheRunOnly()
    {
        const QString canary = QStringLiteral("canary-7d1f-secret");
        configure(QStringLiteral("proxy/"), true, QStringLiteral("HttpProxy"), QStringLiteral("h.example"),
                  QStringLiteral("3128"), QStringLiteral("ana"));
        LogCapture log;
        StdoutCapture out;
        std::optional<bool> stored;
        CredentialStore::write_password(QStringLiteral("proxy/password"), canary,
                                        QCoreApplication::instance(), [&stored](bool ok) { stored = ok; });
        QTRY_VERIFY(stored.has_value());
        QVERIFY(!*stored);
        QVERIFY(!CredentialStore::is_available());
        CredentialStore::write_password(QStringLiteral("3/proxy/password"), QStringLiteral("other"));
        ProxyManager::apply();
        QTRY_COMPARE(QNetworkProxy::applicationProxy().password(), canary);
        QCOMPARE(log.text().count(QStringLiteral("kept in memory for this run only")), 1);
        QVERIFY(!log.text().contains(canary));
        QVERIFY(!out.text().contains(canary));
        QVERIFY(!TestSupport::everythingWritten().contains(canary.toUtf8()));
        QVERIFY(!SettingsManager::contains(QStringLiteral("proxy/password")));
        CredentialStore::delete_password(QStringLiteral("proxy/password"));
        std::optional<std::optional<QString>> answer;
        CredentialStore::read_password(QStringLiteral("proxy/password"), QCoreApplication::instance(),
                                       [&answer](const std::optional<QString> &value) { answer = value; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }

    void anAccountWithoutItsOwnProxyUsesTheGlobalOne()
    {
        configure(QStringLiteral("proxy/"), true, QStringLiteral("HttpProxy"),
                  QStringLiteral("proxy.example"), QStringLiteral("3128"), QStringLiteral("ana"));
        configure(QStringLiteral("3/proxy/"), false, QStringLiteral("Socks5Proxy"),
                  QStringLiteral("socks.example"), QStringLiteral("1080"));
        LogCapture log;
        ProxyManager::apply(QStringLiteral("3"));
        const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), QStringLiteral("proxy.example"));
        QCOMPARE(proxy.port(), quint16(3128));
        QCOMPARE(proxy.user(), QStringLiteral("ana"));
        QVERIFY(log.lines().contains(
            QStringLiteral("tavelo.proxy: Global proxy switched to match account 3: HttpProxy")));
        QVERIFY(log.lines().contains(
            QStringLiteral("tavelo.proxy: Proxy applied to application: HttpProxy (enabled=true)")));
    }

    void anAccountsOwnProxyWinsAndSwitchingBackRestoresTheGlobal()
    {
        configure(QStringLiteral("proxy/"), true, QStringLiteral("HttpProxy"),
                  QStringLiteral("proxy.example"), QStringLiteral("3128"));
        configure(QStringLiteral("3/proxy/"), true, QStringLiteral("Socks5Proxy"),
                  QStringLiteral("socks.example"), QStringLiteral("1080"));
        ProxyManager::apply(QStringLiteral("3"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("socks.example"));
        ProxyManager::apply(QStringLiteral("storage-whats"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.example"));
    }

    // The typed value is the settings file's keys, which older versions and
    // the other operations read; a scope has only its own values.
    void aConfigurationIsStoredUnderItsScopesKeys()
    {
        configure(QStringLiteral("proxy/"), true, QStringLiteral("HttpProxy"), QStringLiteral("g.example"),
                  QStringLiteral("3128"), QStringLiteral("ana"));
        const ProxyManager::Configuration unset = ProxyManager::configuration(QStringLiteral("5"));
        QVERIFY(unset == ProxyManager::Configuration());
        QCOMPARE(unset.kind, QStringLiteral("NoProxy"));
        QVERIFY(!unset.enabled);

        ProxyManager::Configuration value;
        value.enabled = true;
        value.kind = QStringLiteral("Socks5Proxy");
        value.host_name = QStringLiteral("socks.example");
        value.port = QStringLiteral("1080");
        value.user = QStringLiteral("bia");
        ProxyManager::set_configuration(QStringLiteral("5"), value);
        QVERIFY(ProxyManager::configuration(QStringLiteral("5")) == value);
        QCOMPARE(SettingsManager::get(QStringLiteral("5/proxy/proxyEnable")), QVariant(true));
        QCOMPARE(SettingsManager::get(QStringLiteral("5/proxy/proxyType")).toString(),
                 QStringLiteral("Socks5Proxy"));
        QCOMPARE(SettingsManager::get(QStringLiteral("5/proxy/hostName")).toString(),
                 QStringLiteral("socks.example"));
        QCOMPARE(SettingsManager::get(QStringLiteral("5/proxy/port")).toString(), QStringLiteral("1080"));
        QCOMPARE(SettingsManager::get(QStringLiteral("5/proxy/user")).toString(), QStringLiteral("bia"));
        QCOMPARE(ProxyManager::configuration(QString()).host_name, QStringLiteral("g.example"));

        SettingsManager::set(QStringLiteral("5/proxy/password"), QStringLiteral("old"));
        QVERIFY(ProxyManager::has_file_password(QStringLiteral("5")));
        QVERIFY(!ProxyManager::has_file_password(QString()));
        ProxyManager::remove_file_password(QStringLiteral("5"));
        QVERIFY(!SettingsManager::contains(QStringLiteral("5/proxy/password")));
    }

    // Applying the global configuration concerns every account; switching
    // to an account is announced only when the application proxy moves.
    void applyingAnnouncesWhatChanged()
    {
        configure(QStringLiteral("proxy/"), true, QStringLiteral("HttpProxy"), QStringLiteral("g.example"),
                  QStringLiteral("3128"));
        configure(QStringLiteral("4/proxy/"), true, QStringLiteral("Socks5Proxy"),
                  QStringLiteral("socks.example"), QStringLiteral("1080"));
        QSignalSpy changed(ProxyManager::instance(), &ProxyManager::changed);
        ProxyManager::apply();
        ProxyManager::apply();
        // Account 3 has no proxy of its own: the global one stays.
        ProxyManager::apply(QStringLiteral("3"));
        ProxyManager::apply(QStringLiteral("4"));
        ProxyManager::apply(QStringLiteral("4"));
        ProxyManager::apply(QStringLiteral("3"));
        const QStringList announced {QString(), QString(), QStringLiteral("4"), QStringLiteral("3")};
        QStringList seen;
        for (const QList<QVariant> &arguments : std::as_const(changed))
            seen << arguments.first().toString();
        QCOMPARE(seen, announced);
    }

    void configurations_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("expectedPort");
        // Whether the engine follows the desktop's proxy instead.
        QTest::addColumn<bool>("followsDesktop");
        QTest::newRow("enabled, no proxy: direct") << true << QStringLiteral("NoProxy") << QStringLiteral("1")
                                                   << int(QNetworkProxy::NoProxy) << 0 << false;
        QTest::newRow("disabled") << false << QStringLiteral("HttpProxy") << QStringLiteral("1")
                                  << int(QNetworkProxy::NoProxy) << 0 << true;
        QTest::newRow("enabled, system proxy")
            << true << QStringLiteral("DefaultProxy") << QStringLiteral("1") << int(QNetworkProxy::NoProxy)
            << 0 << true;
        QTest::newRow("port not a number") << true << QStringLiteral("Socks5Proxy") << QStringLiteral("80a")
                                           << int(QNetworkProxy::Socks5Proxy) << 0 << false;
        QTest::newRow("unknown kind: direct") << true << QStringLiteral("Carrier") << QStringLiteral("8")
                                              << int(QNetworkProxy::NoProxy) << 0 << false;
        QTest::newRow("caching") << true << QStringLiteral("HttpCachingProxy") << QStringLiteral("8080")
                                 << int(QNetworkProxy::HttpCachingProxy) << 8080 << false;
    }

    void configurations()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, kind);
        QFETCH(QString, port);
        QFETCH(int, type);
        QFETCH(int, expectedPort);
        QFETCH(bool, followsDesktop);
        configure(QStringLiteral("proxy/"), enabled, kind, QStringLiteral("h.example"), port);
        LogCapture log;
        ProxyManager::apply();
        QCOMPARE(int(QNetworkProxy::applicationProxy().type()), type);
        QCOMPARE(int(QNetworkProxy::applicationProxy().port()), expectedPort);
        // The engine takes the application proxy only while the system's is off.
        QCOMPARE(QNetworkProxyFactory::usesSystemConfiguration(), followsDesktop);
        QVERIFY(log.lines().contains(QStringLiteral("tavelo.proxy: Global proxy applied: %1").arg(kind)));
        QVERIFY(
            log.lines().contains(QStringLiteral("tavelo.proxy: Proxy applied to application: %1 (enabled=%2)")
                                     .arg(kind, enabled ? QStringLiteral("true") : QStringLiteral("false"))));
    }

    void descriptions()
    {
        QCOMPARE(ProxyManager::get_proxy_description(QStringLiteral("Socks5Proxy")),
                 QStringLiteral("Socks5 proxying is used."));
        QCOMPARE(ProxyManager::get_proxy_description(QStringLiteral("nonsense")),
                 QStringLiteral("No proxying is used."));
        QCOMPARE(ProxyManager::PROXY_TYPES.size(), 6);
    }

    void aPasswordLeftInTheSettingsFileIsStillUsed()
    {
        configure(QStringLiteral("5/proxy/"), true, QStringLiteral("Socks5Proxy"),
                  QStringLiteral("h.example"), QStringLiteral("1080"), QStringLiteral("ana"));
        SettingsManager::set(QStringLiteral("5/proxy/password"), QStringLiteral("from-an-older-version"));
        ProxyManager::apply(QStringLiteral("5"));
        QCOMPARE(QNetworkProxy::applicationProxy().password(), QStringLiteral("from-an-older-version"));
    }

    void anEmptyPasswordIsNotSet()
    {
        configure(QStringLiteral("6/proxy/"), true, QStringLiteral("HttpProxy"), QStringLiteral("h.example"),
                  QStringLiteral("3128"));
        ProxyManager::apply(QStringLiteral("6"));
        QVERIFY(QNetworkProxy::applicationProxy().password().isEmpty());
        QVERIFY(QNetworkProxy::applicationProxy().user().isEmpty());
    }

    void aRouterThatCannotStartLeavesTheShownAccountsProxy()
    {
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost));
        configure(QStringLiteral("3/proxy/"), true, QStringLiteral("Socks5Proxy"),
                  QStringLiteral("s.example"), QStringLiteral("1080"));
        StdoutCapture out;
        QVERIFY(!ProxyManager::start_router(busy.serverPort()));
        QVERIFY(!ProxyManager::routing());
        QVERIFY2(out.text().contains(QStringLiteral("The routing proxy could not start (")),
                 qPrintable(out.text()));
        QVERIFY(
            out.text().contains(QStringLiteral("the proxy of the shown account applies to every account.")));
        // Never no proxy when the shown account has one: the application
        // proxy follows it as before.
        ProxyManager::apply(QStringLiteral("3"));
        QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("s.example"));
        QAuthenticator challenge;
        QVERIFY(
            !ProxyManager::answer_challenge(QStringLiteral("3"), QStringLiteral("127.0.0.1"), &challenge));
        QVERIFY(challenge.user().isEmpty());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestProxyManager)
#include "TestProxyManager.moc"
