/*
 * Drives a running router over plain sockets and checks which way each request takes, what the
 * client is told and what reaches the site. A client's credentials pick a route in the router's
 * table, and the upstream set for that route decides between a direct connection, an HTTP proxy
 * and a SOCKS proxy. Site, upstream proxies and router are started once and shared, so the tests
 * use route keys of their own and compare log counts before and after. The waiting helpers run the
 * event loop, which also serves whatever lives in this thread.
 */
#include "DanteProxy.h"
#include "LoopbackServer.h"
#include "TestMain.h"
#include "TinyProxy.h"

#include "services/ProxyRouter.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The routing proxy on its own, spoken to as the engine speaks to it, with the
// distribution's proxies (tinyproxy for HTTP, Dante for SOCKS 5) as upstreams
// and a loopback server as the site.
class TestProxyRouter : public QObject
{
    Q_OBJECT

private:
    // One connection to the router, read as it arrives.
    class Client
    {
    public:
        explicit Client(quint16 port)
        {
            // Keeps the client's own connection direct, whatever proxy is set for the application.
            m_socket.setProxy(QNetworkProxy::NoProxy);
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                             [this] { m_received += m_socket.readAll(); });
            // This returns before the connection stands. Bytes passed to send() in the meantime
            // wait in the socket's buffer.
            m_socket.connectToHost(QHostAddress::LocalHost, port);
        }
        void send(const QByteArray &bytes) { m_socket.write(bytes); }
        // The next answer's head (status line and headers), empty when none came.
        QByteArray head()
        {
            if (!QTest::qWaitFor([this] { return m_received.contains("\r\n\r\n"); }, 10000))
                return QByteArray();
            // Cuts the head off at the blank line and leaves the remainder for the next call. From
            // "HTTP/1.1 200 OK\r\n\r\nabc" the head takes 15 bytes, 19 are removed and "abc"
            // stays.
            const qsizetype end = m_received.indexOf("\r\n\r\n");
            const QByteArray head = m_received.left(end);
            m_received.remove(0, end + 4);
            return head;
        }
        // Everything until the other side closes.
        QByteArray rest()
        {
            // Waits up to ten seconds for the close. On a timeout it only warns and returns what
            // has come so far, so a test that cares about the close asks closed() afterwards.
            if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                                 10000))
                qWarning("the router kept the connection open");
            m_received += m_socket.readAll();
            // Hands over the buffer and leaves it empty, so no byte is returned twice.
            return std::exchange(m_received, QByteArray());
        }
        // Does not wait, and is also true when the connection could not be made at all.
        bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }

    private:
        QTcpSocket m_socket;
        QByteArray m_received;
    };

    QTemporaryDir m_dir;
    // The proxy with a password gets a directory of its own, apart from the one used by the other
    // tinyproxy.
    QTemporaryDir m_authDir;
    LoopbackServer *m_site = nullptr;
    std::unique_ptr<TinyProxy> m_http;
    std::unique_ptr<TinyProxy> m_httpWithAuth;
    std::unique_ptr<DanteProxy> m_socks;
    std::unique_ptr<ProxyRouter> m_router;

    // Joins user and secret with a colon and encodes them, so "ana" and "x" give "YW5hOng=". The
    // line brings its own line end, which lets the request builders take an empty array for "no
    // credentials" and still end the head correctly.
    static QByteArray authorization(const RouteTable::Credentials &credentials)
    {
        return "Proxy-Authorization: Basic "
            + (credentials.user + u':' + credentials.secret).toUtf8().toBase64() + "\r\n";
    }
    QByteArray site() const { return "127.0.0.1:" + QByteArray::number(m_site->port()); }
    // Absolute form, as a client speaks to a proxy: the full address in the request line tells the
    // router where to go.
    QByteArray get(const QByteArray &auth) const
    {
        return "GET http://" + site() + "/sample.txt HTTP/1.1\r\nHost: " + site() + "\r\n" + auth + "\r\n";
    }
    // This name hides QObject::connect inside the class, which is why signal connections are
    // written with the QObject:: prefix.
    QByteArray connect(const QByteArray &auth) const
    {
        return "CONNECT " + site() + " HTTP/1.1\r\nHost: " + site() + "\r\n" + auth + "\r\n";
    }
    // For use inside an open tunnel, where the site itself reads the request. It carries no
    // credentials, since those are meant for the router.
    QByteArray plainGet() const { return "GET /sample.txt HTTP/1.1\r\nHost: " + site() + "\r\n\r\n"; }
    static QNetworkProxy upstream(QNetworkProxy::ProxyType type, quint16 port,
                                  const QString &user = QString(), const QString &password = QString())
    {
        return QNetworkProxy(type, QStringLiteral("127.0.0.1"), port, user, password);
    }
    // The site's file, as it came through the router.
    static bool isThePage(const QByteArray &answer)
    {
        // A phrase from the file's text is enough, so the answer's headers may vary.
        return answer.contains("A small file the fake web client offers");
    }
    // Counts over tinyproxy's whole log, including earlier tests. Callers therefore take the
    // number before and after and look at the difference.
    int viaHttp() const
    {
        return int(m_http->log().count(QStringLiteral("GET http://") + QString::fromLatin1(site())));
    }
    // Tunnels appear in the log as CONNECT, so they are counted apart from plain requests.
    int tunnelsViaHttp() const
    {
        return int(m_http->log().count(QStringLiteral("CONNECT ") + QString::fromLatin1(site())));
    }
    int viaSocks() const { return m_socks->connectionsTo(m_site->port()); }

private slots:
    void initTestCase()
    {
        // The site and the upstream proxies come first, because the routes set later need their
        // ports.
        m_site = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"), this);
        QVERIFY(m_site->start());
        m_http = std::make_unique<TinyProxy>(m_dir.path());
        QVERIFY(m_http->start());
        m_httpWithAuth
            = std::make_unique<TinyProxy>(m_authDir.path(), QStringLiteral("ana"), QStringLiteral("s3cret"));
        QVERIFY(m_httpWithAuth->start());
        m_socks = std::make_unique<DanteProxy>(m_dir.path());
        QVERIFY(m_socks->start());
        m_router = std::make_unique<ProxyRouter>();
        QVERIFY(m_router->start());
        QVERIFY(m_router->running());
    }

    // Stops the router while its upstreams and the site still exist.
    void cleanupTestCase() { m_router.reset(); }

    // Runs before each data row, so the tests can expect exact request counts.
    void init() { m_site->clearRequests(); }

    void refusedWithoutTheRightCredentials_data()
    {
        QTest::addColumn<QByteArray>("auth");
        // The table can be used here because QtTest calls the data functions after initTestCase().
        const RouteTable::Credentials mine = m_router->table().credentials(QStringLiteral("1"));
        const RouteTable::Credentials theirs = m_router->table().credentials(QStringLiteral("2"));
        QTest::newRow("none") << QByteArray();
        // Agrees with the real secret over its first 63 characters, so a comparison that stops
        // early would be caught.
        QTest::newRow("wrong secret") << authorization({mine.user, mine.secret.left(63) + u'x'});
        QTest::newRow("a shorter secret") << authorization({mine.user, mine.secret.left(10)});
        QTest::newRow("unknown user") << authorization({QStringLiteral("account-9"), mine.secret});
        // Both halves are valid, but they belong to different accounts. The pair has to match, not
        // each part by itself.
        QTest::newRow("another account's user") << authorization({theirs.user, mine.secret});
        QTest::newRow("not basic") << QByteArray("Proxy-Authorization: Bearer " + mine.secret.toLatin1()
                                                 + "\r\n");
        QTest::newRow("broken base64") << QByteArray("Proxy-Authorization: Basic ***\r\n");
        QTest::newRow("no colon") << QByteArray("Proxy-Authorization: Basic "
                                                + mine.secret.toLatin1().toBase64() + "\r\n");
    }

    void refusedWithoutTheRightCredentials()
    {
        QFETCH(QByteArray, auth);
        const RouteTable::Credentials mine = m_router->table().credentials(QStringLiteral("1"));
        // The right credentials lead straight to the site, so the second request depends on no
        // other proxy.
        m_router->table().set_upstream(QStringLiteral("1"), QNetworkProxy(QNetworkProxy::NoProxy));
        for (const QByteArray &request : {get(auth), connect(auth)}) {
            Client client(m_router->port());
            client.send(request);
            const QByteArray head = client.head();
            QVERIFY2(head.startsWith("HTTP/1.1 407 "), head.constData());
            QVERIFY(head.contains("Proxy-Authenticate: Basic realm=\"Tavelo\""));
            // As the engine does: the same connection again, with credentials.
            client.send(get(authorization(mine)));
            // Works only if the 407 left the connection open and sent no body, as leftover bytes
            // would stand in front of this status line.
            QVERIFY(client.head().startsWith("HTTP/1.1 200 "));
            QVERIFY(isThePage(client.rest()));
        }
        // Only the two requests with the right credentials reached the site.
        QCOMPARE(m_site->requests().size(), 2);
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Valid credentials go with the rows that have headers, so that the answer is due to the
        // malformed request and not to a missing login.
        const QByteArray auth = authorization(m_router->table().credentials(QStringLiteral("1")));
        QTest::newRow("another scheme")
            << QByteArray("GET ftp://127.0.0.1/ HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        // Port 0 is written like a port but cannot be connected to.
        QTest::newRow("no port") << QByteArray("CONNECT 127.0.0.1:0 HTTP/1.1\r\n" + auth + "\r\n")
                                 << QByteArray("400");
        QTest::newRow("user in the address")
            << QByteArray("GET http://a@127.0.0.1/ HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        // The line starting with a space continues the header before it, a form the router turns
        // down.
        QTest::newRow("folded header")
            << QByteArray("GET http://127.0.0.1/ HTTP/1.1\r\n" + auth + " x\r\n\r\n") << QByteArray("400");
        // Refused with 400 although it has no credentials, so the form of the request counts
        // before the login.
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
        // 71680 bytes without a blank line. The router has to give up on such a head and not go on
        // collecting it.
        QTest::newRow("a head without end") << QByteArray(70 * 1024, 'a') << QByteArray("431");
    }

    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Client client(m_router->port());
        client.send(request);
        QVERIFY(client.head().startsWith(QByteArray("HTTP/1.1 " + status + ' ')));
        // Waits for the close, without which the check on the next line could come too early.
        client.rest();
        QVERIFY(client.closed());
        QVERIFY(m_site->requests().isEmpty());
    }

    // Four kinds of proxy in two request forms give eight rows. The kind travels as an int and is
    // turned back into the enum in the test.
    void eachRouteItsOwnWay_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("tunnel");
        for (const bool tunnel : {false, true}) {
            const char *form = tunnel ? "tunnel" : "absolute form";
            QTest::addRow("direct, %s", form) << int(QNetworkProxy::NoProxy) << tunnel;
            QTest::addRow("HTTP proxy, %s", form) << int(QNetworkProxy::HttpProxy) << tunnel;
            QTest::addRow("SOCKS 5 proxy, %s", form) << int(QNetworkProxy::Socks5Proxy) << tunnel;
            QTest::addRow("HTTP caching proxy, %s", form) << int(QNetworkProxy::HttpCachingProxy) << tunnel;
        }
    }

    void eachRouteItsOwnWay()
    {
        QFETCH(int, type);
        QFETCH(bool, tunnel);
        const auto kind = QNetworkProxy::ProxyType(type);
        const QString key = QStringLiteral("route-%1").arg(type);
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        // A direct route is also given the HTTP proxy's address. Its kind alone must keep the
        // traffic away from there, which the unchanged counts below confirm.
        m_router->table().set_upstream(
            key, upstream(kind, kind == QNetworkProxy::Socks5Proxy ? m_socks->port() : m_http->port()));
        const int http = viaHttp();
        const int tunnels = tunnelsViaHttp();
        const int socks = viaSocks();

        Client client(m_router->port());
        if (tunnel) {
            client.send(connect(authorization(credentials)));
            // The exact comparison means that the router's answer to a CONNECT has no headers,
            // only the status line.
            QCOMPARE(client.head(), QByteArray("HTTP/1.1 200 Connection established"));
            client.send(plainGet());
        } else {
            client.send(get(authorization(credentials)));
        }
        QVERIFY(client.head().startsWith("HTTP/1.1 200 "));
        QVERIFY(isThePage(client.rest()));
        QCOMPARE(m_site->requests().size(), 1);

        // The caching kind proxies plain HTTP only.
        const bool httpProxied
            = kind == QNetworkProxy::HttpProxy || (kind == QNetworkProxy::HttpCachingProxy && !tunnel);
        // The three differences show the way taken. An HTTP proxy with a tunnel gives 0, 1, 0 and
        // SOCKS gives 0, 0, 1. The caching kind with a tunnel gives 0, 0, 0, as it goes directly,
        // while the site still sees its one request.
        QCOMPARE(viaHttp() - http, httpProxied && !tunnel ? 1 : 0);
        QCOMPARE(tunnelsViaHttp() - tunnels, httpProxied && tunnel ? 1 : 0);
        QCOMPARE(viaSocks() - socks, kind == QNetworkProxy::Socks5Proxy ? 1 : 0);
    }

    void upstreamCredentials_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<bool>("passes");
        for (const bool tunnel : {false, true}) {
            QTest::addRow("right, %s", tunnel ? "tunnel" : "absolute form")
                << QStringLiteral("s3cret") << tunnel << true;
            QTest::addRow("wrong, %s", tunnel ? "tunnel" : "absolute form")
                << QStringLiteral("nope") << tunnel << false;
        }
    }

    void upstreamCredentials()
    {
        QFETCH(QString, password);
        QFETCH(bool, tunnel);
        QFETCH(bool, passes);
        const QString key = QStringLiteral("with-auth");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        // The rows share one key, so each call replaces the upstream password of the row before.
        m_router->table().set_upstream(
            key, upstream(QNetworkProxy::HttpProxy, m_httpWithAuth->port(), QStringLiteral("ana"), password));
        Client client(m_router->port());
        client.send(tunnel ? connect(authorization(credentials)) : get(authorization(credentials)));
        QByteArray head = client.head();
        // A working tunnel answers twice: first the router's own 200, then the site's answer to
        // the request sent through it. The checks below are about the second one.
        if (tunnel && passes) {
            QCOMPARE(head, QByteArray("HTTP/1.1 200 Connection established"));
            client.send(plainGet());
            head = client.head();
        }
        // Both sides are booleans: a 200 is required with the right password and forbidden with
        // the wrong one.
        QVERIFY2(head.startsWith("HTTP/1.1 200 ") == passes, head.constData());
        // A refusal never reaches the engine as a proxy challenge, which it
        // would answer with the router's credentials: a refused tunnel is the
        // router's failure to reach the site, and a plain request gets what
        // tinyproxy answers (401) with a 407 turned into the same failure.
        if (!passes)
            QVERIFY2(tunnel ? head.startsWith("HTTP/1.1 502 ") : !head.contains(" 407 "), head.constData());
        // Lets the exchange finish before the site's requests are counted.
        client.rest();
        QCOMPARE(m_site->requests().size(), passes ? 1 : 0);
    }

    // An upstream that challenges with the router's own realm: passed on, the
    // engine would answer it with the account's router secret, without end.
    void anUpstreamChallengeIsNotPassedOn()
    {
        QTcpServer challenger;
        // Keeps the server listening on a local port even if a proxy is set for the application.
        challenger.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(challenger.listen(QHostAddress::LocalHost));
        QObject::connect(&challenger, &QTcpServer::newConnection, &challenger, [&challenger] {
            QTcpSocket *socket = challenger.nextPendingConnection();
            // Answers whatever arrives with the same challenge, without reading the request. These
            // handlers run while the client's head() waits in the event loop.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"Tavelo\"\r\nContent-Length: 0\r\n\r\n");
            });
        });
        const QString key = QStringLiteral("challenged");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->table().set_upstream(key, upstream(QNetworkProxy::HttpProxy, challenger.serverPort()));
        // Plain requests and tunnels both have to end in a 502 that carries no trace of the
        // challenge.
        for (const QByteArray &request :
             {get(authorization(credentials)), connect(authorization(credentials))}) {
            Client client(m_router->port());
            client.send(request);
            const QByteArray head = client.head();
            QVERIFY2(head.startsWith("HTTP/1.1 502 "), head.constData());
            QVERIFY(!head.contains("Proxy-Authenticate"));
        }
    }

    void aChangedRouteTakesOnlyNewConnections()
    {
        const QString key = QStringLiteral("changing");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->table().set_upstream(key, QNetworkProxy(QNetworkProxy::NoProxy));
        // This connection opens its tunnel while the route is still direct, and it stays open
        // through the change.
        Client early(m_router->port());
        early.send(connect(authorization(credentials)));
        QCOMPARE(early.head(), QByteArray("HTTP/1.1 200 Connection established"));

        // Taken after the first tunnel is up, so only tunnels made from here on add to the
        // difference.
        const int tunnels = tunnelsViaHttp();
        m_router->table().set_upstream(key, upstream(QNetworkProxy::HttpProxy, m_http->port()));
        Client late(m_router->port());
        late.send(connect(authorization(credentials)));
        QCOMPARE(late.head(), QByteArray("HTTP/1.1 200 Connection established"));
        QCOMPARE(tunnelsViaHttp(), tunnels + 1);

        // The tunnel opened before the change still goes straight to the site.
        early.send(plainGet());
        QVERIFY(early.head().startsWith("HTTP/1.1 200 "));
        QVERIFY(isThePage(early.rest()));
        // Still one more than before: the request in the early tunnel did not pass through the new
        // upstream.
        QCOMPARE(tunnelsViaHttp(), tunnels + 1);
    }

    void unreachableUpstream()
    {
        const QString key = QStringLiteral("unreachable");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        // A free port has nobody listening on it, so the connection to the upstream is refused.
        m_router->table().set_upstream(key, upstream(QNetworkProxy::HttpProxy, LocalProxies::freePort()));
        Client client(m_router->port());
        client.send(connect(authorization(credentials)));
        // The failure is reported to the client as an answer, and the connection is closed after
        // it.
        QVERIFY(client.head().startsWith("HTTP/1.1 502 "));
        client.rest();
        QVERIFY(client.closed());
    }

    void aBusyPortIsReported()
    {
        // Holds a port chosen by the system, so that the router is asked for one that is certainly
        // taken.
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost));
        ProxyRouter router;
        QString error;
        // Uses a router of its own, as the shared one is already running. A failed start returns
        // false, leaves the router stopped and fills in the error text.
        QVERIFY(!router.start(busy.serverPort(), &error));
        QVERIFY(!router.running());
        QVERIFY(!error.isEmpty());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestProxyRouter)
#include "TestProxyRouter.moc"
