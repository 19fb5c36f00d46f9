#include "LoopbackServer.h"
#include "SocksProxy.h"
#include "TestMain.h"
#include "TinyProxy.h"

#include "proxy/ProxyRouter.h"
#include "proxy/RouterConnection.h"
#include "proxy/RouterServer.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// The routing proxy on its own, spoken to as the engine speaks to it, with the
// distribution's proxies (tinyproxy for HTTP, MicroSocks for SOCKS 5) as upstreams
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
            m_socket.setProxy(QNetworkProxy::NoProxy);
            QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                             [this] { m_received += m_socket.readAll(); });
            m_socket.connectToHost(QHostAddress::LocalHost, port);
        }
        void send(const QByteArray &bytes) { m_socket.write(bytes); }
        // The next answer's head (status line and headers), empty when none came.
        QByteArray head()
        {
            if (!QTest::qWaitFor([this] { return m_received.contains("\r\n\r\n"); }, 10000))
                return QByteArray();
            const qsizetype end = m_received.indexOf("\r\n\r\n");
            const QByteArray head = m_received.left(end);
            m_received.remove(0, end + 4);
            return head;
        }
        // Everything until the other side closes.
        QByteArray rest()
        {
            if (!QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                                 10000))
                qWarning("the router kept the connection open");
            m_received += m_socket.readAll();
            return std::exchange(m_received, QByteArray());
        }
        bool closed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
        bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    private:
        QTcpSocket m_socket;
        QByteArray m_received;
    };

    QTemporaryDir m_dir;
    QTemporaryDir m_authDir;
    LoopbackServer *m_site = nullptr;
    std::unique_ptr<TinyProxy> m_http;
    std::unique_ptr<TinyProxy> m_httpWithAuth;
    std::unique_ptr<SocksProxy> m_socks;
    std::unique_ptr<ProxyRouter> m_router;

    static QByteArray authorization(const RouteTable::Credentials &credentials)
    {
        return "Proxy-Authorization: Basic "
            + (credentials.user + u':' + credentials.secret).toUtf8().toBase64() + "\r\n";
    }
    QByteArray site() const { return "127.0.0.1:" + QByteArray::number(m_site->port()); }
    QByteArray get(const QByteArray &auth) const
    {
        return "GET http://" + site() + "/sample.txt HTTP/1.1\r\nHost: " + site() + "\r\n" + auth + "\r\n";
    }
    QByteArray connect(const QByteArray &auth) const
    {
        return "CONNECT " + site() + " HTTP/1.1\r\nHost: " + site() + "\r\n" + auth + "\r\n";
    }
    QByteArray plainGet() const { return "GET /sample.txt HTTP/1.1\r\nHost: " + site() + "\r\n\r\n"; }
    static QNetworkProxy upstream(QNetworkProxy::ProxyType type, quint16 port,
                                  const QString &user = QString(), const QString &password = QString())
    {
        return QNetworkProxy(type, QStringLiteral("127.0.0.1"), port, user, password);
    }
    // The site's file, as it came through the router.
    static bool isThePage(const QByteArray &answer)
    {
        return answer.contains("A small file the fake web client offers");
    }
    int viaHttp() const
    {
        return int(m_http->log().count(QStringLiteral("GET http://") + QString::fromLatin1(site())));
    }
    int tunnelsViaHttp() const
    {
        return int(m_http->log().count(QStringLiteral("CONNECT ") + QString::fromLatin1(site())));
    }
    int viaSocks() const { return m_socks->connectionsTo(m_site->port()); }

    static int descriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }
    static qint64 residentKiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
        return 0;
    }
    // A connection of the kind a hostile local process makes: a plain
    // non-blocking socket, nothing Qt keeps an eye on.
    static int rawConnection(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            && errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static bool peerClosed(int fd)
    {
        char byte;
        const ssize_t read = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
        // Answered bytes wait in front of the end: the end counts once they
        // are all that is left.
        if (read > 0) {
            pollfd polled {fd, POLLRDHUP, 0};
            return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR));
        }
        return false;
    }
    static QByteArray readAvailable(int fd)
    {
        QByteArray all;
        char buffer[4096];
        ssize_t read;
        while ((read = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            all.append(buffer, read);
        return all;
    }

private slots:
    void initTestCase()
    {
        m_site = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"), this);
        QVERIFY(m_site->start());
        m_http = std::make_unique<TinyProxy>(m_dir.path());
        QVERIFY(m_http->start());
        m_httpWithAuth
            = std::make_unique<TinyProxy>(m_authDir.path(), QStringLiteral("ana"), QStringLiteral("s3cret"));
        QVERIFY(m_httpWithAuth->start());
        m_socks = std::make_unique<SocksProxy>();
        QVERIFY(m_socks->start());
        m_router = std::make_unique<ProxyRouter>();
        QVERIFY(m_router->start());
        QVERIFY(m_router->running());
    }

    void cleanupTestCase() { m_router.reset(); }

    void init() { m_site->clearRequests(); }

    void refusedWithoutTheRightCredentials_data()
    {
        QTest::addColumn<QByteArray>("auth");
        const RouteTable::Credentials mine = m_router->table().credentials(QStringLiteral("1"));
        const RouteTable::Credentials theirs = m_router->table().credentials(QStringLiteral("2"));
        QTest::newRow("none") << QByteArray();
        QTest::newRow("wrong secret") << authorization({mine.user, mine.secret.left(63) + u'x'});
        // Another hex digit in one place: a comparison that looked at some of
        // the characters only would let a guess of that one through.
        const auto changedAt = [&mine](qsizetype at) {
            QString secret = mine.secret;
            secret[at] = secret.at(at) == u'0' ? u'1' : u'0';
            return authorization({mine.user, secret});
        };
        QTest::newRow("first character changed") << changedAt(0);
        QTest::newRow("a middle character changed") << changedAt(mine.secret.size() / 2);
        QTest::newRow("last character changed") << changedAt(mine.secret.size() - 1);
        QTest::newRow("a longer secret") << authorization({mine.user, mine.secret + mine.secret.left(1)});
        QTest::newRow("a shorter secret") << authorization({mine.user, mine.secret.left(10)});
        QTest::newRow("unknown user") << authorization({QStringLiteral("account-9"), mine.secret});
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
        m_router->set_route(QStringLiteral("1"), QNetworkProxy(QNetworkProxy::NoProxy));
        for (const QByteArray &request : {get(auth), connect(auth)}) {
            Client client(m_router->port());
            // A second try behind the first on the same connection is never read.
            client.send(request + get(authorization(mine)));
            const QByteArray head = client.head();
            QVERIFY2(head.startsWith("HTTP/1.1 407 "), head.constData());
            QVERIFY(head.contains("Proxy-Authenticate: Basic realm=\"Tavelo\""));
            QVERIFY(head.contains("Connection: close"));
            QCOMPARE(client.rest(), QByteArray());
            QVERIFY(client.closed());
            // As the engine does: a new connection, with credentials.
            Client again(m_router->port());
            again.send(get(authorization(mine)));
            QVERIFY(again.head().startsWith("HTTP/1.1 200 "));
            QVERIFY(isThePage(again.rest()));
        }
        // Only the two requests with the right credentials reached the site.
        QCOMPARE(m_site->requests().size(), 2);
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Aimed at the test's site, which sees every request that gets through.
        const QByteArray auth = authorization(m_router->table().credentials(QStringLiteral("1")));
        QTest::newRow("another scheme")
            << QByteArray("GET ftp://" + site() + "/ HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        QTest::newRow("no port") << QByteArray("CONNECT 127.0.0.1:0 HTTP/1.1\r\n" + auth + "\r\n")
                                 << QByteArray("400");
        QTest::newRow("user in the address")
            << QByteArray("GET http://a@" + site() + "/ HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        QTest::newRow("folded header")
            << QByteArray("GET http://" + site() + "/ HTTP/1.1\r\n" + auth + " x\r\n\r\n")
            << QByteArray("400");
        QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("400");
        QTest::newRow("a head without end") << QByteArray(70 * 1024, 'a') << QByteArray("431");
        QTest::newRow("a long head ending in the same read")
            << QByteArray("GET http://" + site() + "/ HTTP/1.1\r\n" + auth
                          + "X: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n")
            << QByteArray("431");
        // Digits only: "+80", " 80" or a CR before the digits would otherwise
        // reach the next hop's request line.
        for (const char *port : {"+80", "\r80", "80\r", "0080a", "123456", ""}) {
            QTest::addRow("port \"%s\"", QByteArray(port).toPercentEncoding().constData())
                << QByteArray("CONNECT 127.0.0.1:" + QByteArray(port) + " HTTP/1.1\r\n" + auth + "\r\n")
                << QByteArray("400");
            QTest::addRow("port \"%s\" in the address", QByteArray(port).toPercentEncoding().constData())
                << QByteArray("GET http://127.0.0.1:" + QByteArray(port) + "/ HTTP/1.1\r\n" + auth + "\r\n")
                << QByteArray("400");
        }
        QTest::newRow("a control character in the method")
            << QByteArray("G\x01T http://" + site() + "/ HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        QTest::newRow("a tab in the target")
            << QByteArray("GET http://" + site() + "/\ta HTTP/1.1\r\n" + auth + "\r\n") << QByteArray("400");
        QTest::newRow("a bare CR in a header")
            << QByteArray("GET http://" + site() + "/ HTTP/1.1\r\nX: a\rb\r\n" + auth + "\r\n")
            << QByteArray("400");
        QTest::newRow("a line ending in a bare LF")
            << QByteArray("GET http://" + site() + "/ HTTP/1.1\nX: a\r\n" + auth + "\r\n")
            << QByteArray("400");
        QTest::newRow("a DEL in a header")
            << QByteArray("GET http://" + site() + "/ HTTP/1.1\r\nX: a\x7f\r\n" + auth + "\r\n")
            << QByteArray("400");
        QTest::newRow("two lengths") << QByteArray(
            "POST http://" + site() + "/ HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n" + auth
            + "\r\n") << QByteArray("400");
        QTest::newRow("a length and a coding") << QByteArray("POST http://" + site()
                                                             + "/ HTTP/1.1\r\nContent-Length: 1\r\n"
                                                               "Transfer-Encoding: chunked\r\n"
                                                             + auth + "\r\n")
                                               << QByteArray("400");
    }

    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Client client(m_router->port());
        client.send(request);
        QVERIFY(client.head().startsWith(QByteArray("HTTP/1.1 " + status + ' ')));
        client.rest();
        QVERIFY(client.closed());
        QVERIFY(m_site->requests().isEmpty());
    }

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
        m_router->set_route(
            key, upstream(kind, kind == QNetworkProxy::Socks5Proxy ? m_socks->port() : m_http->port()));
        const int http = viaHttp();
        const int tunnels = tunnelsViaHttp();
        const int socks = viaSocks();

        Client client(m_router->port());
        if (tunnel) {
            client.send(connect(authorization(credentials)));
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
        QCOMPARE(viaHttp() - http, httpProxied && !tunnel ? 1 : 0);
        QCOMPARE(tunnelsViaHttp() - tunnels, httpProxied && tunnel ? 1 : 0);
        QCOMPARE(viaSocks() - socks, kind == QNetworkProxy::Socks5Proxy ? 1 : 0);
    }

    void upstreamCredentials_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("tunnel");
        QTest::addColumn<bool>("passes");
        for (const bool tunnel : {false, true}) {
            const char *form = tunnel ? "tunnel" : "absolute form";
            QTest::addRow("right, %s", form)
                << int(QNetworkProxy::HttpProxy) << QStringLiteral("s3cret") << tunnel << true;
            QTest::addRow("wrong, %s", form)
                << int(QNetworkProxy::HttpProxy) << QStringLiteral("nope") << tunnel << false;
        }
        // The caching kind is spoken to as an HTTP proxy for plain requests,
        // its user and password included.
        QTest::addRow("caching kind, right")
            << int(QNetworkProxy::HttpCachingProxy) << QStringLiteral("s3cret") << false << true;
        QTest::addRow("caching kind, wrong")
            << int(QNetworkProxy::HttpCachingProxy) << QStringLiteral("nope") << false << false;
    }

    void upstreamCredentials()
    {
        QFETCH(int, type);
        QFETCH(QString, password);
        QFETCH(bool, tunnel);
        QFETCH(bool, passes);
        const QString key = QStringLiteral("with-auth");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key,
                            upstream(QNetworkProxy::ProxyType(type), m_httpWithAuth->port(),
                                     QStringLiteral("ana"), password));
        Client client(m_router->port());
        client.send(tunnel ? connect(authorization(credentials)) : get(authorization(credentials)));
        QByteArray head = client.head();
        if (tunnel && passes) {
            QCOMPARE(head, QByteArray("HTTP/1.1 200 Connection established"));
            client.send(plainGet());
            head = client.head();
        }
        QVERIFY2(head.startsWith("HTTP/1.1 200 ") == passes, head.constData());
        // A refusal never reaches the engine as a proxy challenge, which it
        // would answer with the router's credentials: a refused tunnel is the
        // router's failure to reach the site, and a plain request gets what
        // tinyproxy answers (401), or a 407 turned into the same failure. An
        // answer it must be: a silence or a dropped connection is none.
        if (!passes)
            QVERIFY2(QRegularExpression(tunnel ? QStringLiteral("^HTTP/1\\.1 502 ")
                                               : QStringLiteral("^HTTP/1\\.[01] (401|502) "))
                         .match(QString::fromLatin1(head))
                         .hasMatch(),
                     head.constData());
        client.rest();
        QCOMPARE(m_site->requests().size(), passes ? 1 : 0);
    }

    // An upstream that challenges with the router's own realm: passed on, the
    // engine would answer it with the account's router secret, without end.
    void anUpstreamChallengeIsNotPassedOn()
    {
        QTcpServer challenger;
        challenger.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(challenger.listen(QHostAddress::LocalHost));
        QObject::connect(&challenger, &QTcpServer::newConnection, &challenger, [&challenger] {
            QTcpSocket *socket = challenger.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"Tavelo\"\r\nContent-Length: 0\r\n\r\n");
            });
        });
        const QString key = QStringLiteral("challenged");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key, upstream(QNetworkProxy::HttpProxy, challenger.serverPort()));
        for (const QByteArray &request :
             {get(authorization(credentials)), connect(authorization(credentials))}) {
            Client client(m_router->port());
            client.send(request);
            const QByteArray head = client.head();
            QVERIFY2(head.startsWith("HTTP/1.1 502 "), head.constData());
            QVERIFY(!head.contains("Proxy-Authenticate"));
        }
    }

    void aChangedRouteClosesItsOpenConnections()
    {
        const QString key = QStringLiteral("changing");
        const QString other = QStringLiteral("steady");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        const RouteTable::Credentials otherCredentials = m_router->table().credentials(other);
        m_router->set_route(key, upstream(QNetworkProxy::HttpProxy, m_http->port()));
        m_router->set_route(other, upstream(QNetworkProxy::HttpProxy, m_http->port()));
        Client early(m_router->port());
        early.send(connect(authorization(credentials)));
        QCOMPARE(early.head(), QByteArray("HTTP/1.1 200 Connection established"));
        Client steady(m_router->port());
        steady.send(connect(authorization(otherCredentials)));
        QCOMPARE(steady.head(), QByteArray("HTTP/1.1 200 Connection established"));

        // The same route again changes nothing.
        m_router->set_route(key, upstream(QNetworkProxy::HttpProxy, m_http->port()));
        const int socks = viaSocks();
        m_router->set_route(key, upstream(QNetworkProxy::Socks5Proxy, m_socks->port()));
        QTRY_VERIFY_WITH_TIMEOUT(early.closed(), 5000);

        // The account's next connection takes the new way.
        Client late(m_router->port());
        late.send(connect(authorization(credentials)));
        QCOMPARE(late.head(), QByteArray("HTTP/1.1 200 Connection established"));
        late.send(plainGet());
        QVERIFY(late.head().startsWith("HTTP/1.1 200 "));
        QVERIFY(isThePage(late.rest()));
        QCOMPARE(viaSocks(), socks + 1);

        // The other account's tunnel, opened before, is untouched.
        QVERIFY(!steady.closed());
        steady.send(plainGet());
        QVERIFY(steady.head().startsWith("HTTP/1.1 200 "));
        QVERIFY(isThePage(steady.rest()));
    }

    void aRemovedRouteOpensNothing()
    {
        const QString key = QStringLiteral("removed");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key, QNetworkProxy(QNetworkProxy::NoProxy));
        Client open(m_router->port());
        open.send(connect(authorization(credentials)));
        QCOMPARE(open.head(), QByteArray("HTTP/1.1 200 Connection established"));
        m_router->remove_route(key);
        QTRY_VERIFY_WITH_TIMEOUT(open.closed(), 5000);
        Client late(m_router->port());
        late.send(connect(authorization(credentials)));
        QVERIFY(late.head().startsWith("HTTP/1.1 407 "));
    }

    // A plain request's connection carries that request and its answer, and
    // the answer never carries a challenge: whatever the site does.
    void plainAnswers_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray keptAlive = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: keep-alive\r\n"
                                     "Keep-Alive: timeout=60\r\n\r\nhello";
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "2;x=y\r\nhe\r\n3\r\nllo\r\n0\r\nX-Trailer: 1\r\n\r\n";
        const QByteArray challenge
            = "HTTP/1.1 407 Proxy Authentication Required\r\n"
              "Proxy-Authenticate: Basic realm=\"Tavelo\"\r\nContent-Length: 0\r\n\r\n";
        const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n" + keptAlive;
        for (const int type : {int(QNetworkProxy::NoProxy), int(QNetworkProxy::Socks5Proxy)}) {
            const char *route = type == QNetworkProxy::NoProxy ? "direct" : "SOCKS 5";
            QTest::addRow("%s, kept alive", route)
                << type << keptAlive << QByteArray("200") << QByteArray("hello");
            QTest::addRow("%s, chunked", route)
                << type << chunked << QByteArray("200")
                << QByteArray("2;x=y\r\nhe\r\n3\r\nllo\r\n0\r\nX-Trailer: 1\r\n\r\n");
            QTest::addRow("%s, a site's challenge", route)
                << type << challenge << QByteArray("502") << QByteArray();
            QTest::addRow("%s, an interim answer first", route)
                << type << interim << QByteArray("100") << QByteArray();
        }
    }

    void plainAnswers()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        // A site that keeps its connections and answers every request.
        QTcpServer keeper;
        keeper.setProxy(QNetworkProxy::NoProxy);
        QVERIFY(keeper.listen(QHostAddress::LocalHost));
        QByteArray received;
        QObject::connect(&keeper, &QTcpServer::newConnection, &keeper, [&] {
            QTcpSocket *socket = keeper.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                const QByteArray bytes = socket->readAll();
                received += bytes;
                for (qsizetype i = 0; i < bytes.count("\r\n\r\n"); ++i)
                    socket->write(answer);
            });
        });
        const QString key = QStringLiteral("plain-%1").arg(type);
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key,
                            type == QNetworkProxy::NoProxy
                                ? QNetworkProxy(QNetworkProxy::NoProxy)
                                : upstream(QNetworkProxy::Socks5Proxy, m_socks->port()));
        const QByteArray address = "127.0.0.1:" + QByteArray::number(keeper.serverPort());
        Client client(m_router->port());
        // A second request behind the first, for another host: the engine
        // would send it on a connection it thinks is kept.
        client.send("GET http://" + address + "/one HTTP/1.1\r\nHost: " + address + "\r\n"
                    + authorization(credentials) + "\r\nGET http://" + site() + "/sample.txt HTTP/1.1\r\n"
                    + "Host: " + site() + "\r\n" + authorization(credentials) + "\r\n");
        QByteArray head = client.head();
        QVERIFY2(head.startsWith(QByteArray("HTTP/1.1 " + status + ' ')), head.constData());
        if (status == "100")
            head = client.head();
        QVERIFY(!head.contains("Proxy-Authenticate"));
        if (!head.startsWith("HTTP/1.1 502 ")) {
            QVERIFY2(head.contains("\r\nConnection: close"), head.constData());
            QVERIFY(!head.contains("keep-alive"));
        }
        const QByteArray rest = client.rest();
        QVERIFY(client.closed());
        if (status != "502")
            QCOMPARE(rest, status == "100" ? QByteArray("hello") : body);
        // One request reached the site, the second went nowhere.
        QCOMPARE(received.count("GET /"), 1);
        QVERIFY(m_site->requests().isEmpty());
    }

    // Clients of any local user who never authenticate: whatever they do,
    // the router's memory and descriptors stay bounded, nothing they send is
    // forwarded, and an account's requests go on being served meanwhile.
    void hostileClients_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipelined refused requests, never read") << QStringLiteral("pipelined");
        QTest::newRow("one byte a second") << QStringLiteral("slow");
        QTest::newRow("a head of 1 MB") << QStringLiteral("big head");
        QTest::newRow("thousands of connections left open") << QStringLiteral("many");
    }

    void hostileClients()
    {
        QFETCH(QString, kind);
        const QString key = QStringLiteral("besieged");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key, QNetworkProxy(QNetworkProxy::NoProxy));
        const int descriptorsBefore = descriptors();
        const qint64 memoryBefore = residentKiB();

        // With thousands at once, the router is held busy while they come in,
        // as it may be on a loaded machine: what it has not taken in yet the
        // kernel must keep waiting for it, the account's connection too.
        // Shared: the router's thread may come to it after this function has
        // ended in a failure.
        const auto busy = std::make_shared<QSemaphore>();
        bool held = kind == u"many";
        if (held)
            QMetaObject::invokeMethod(QAbstractEventDispatcher::instance(m_router->worker_thread()),
                                      [busy] { busy->acquire(); });
        const auto release = qScopeGuard([busy, &held] {
            if (std::exchange(held, false))
                busy->release();
        });
        std::vector<int> hostile;
        const auto cleanup = qScopeGuard([&hostile] {
            for (const int fd : hostile)
                ::close(fd);
        });
        const int count = kind == u"many" ? 3000 : 1;
        for (int i = 0; i < count; ++i) {
            const int fd = rawConnection(m_router->port());
            QVERIFY(fd >= 0);
            hostile.push_back(fd);
        }
        QByteArray flood;
        if (kind == u"pipelined") {
            const QByteArray refused = "A B HTTP/1.1\r\n\r\n";
            flood = refused.repeated(16 * 1024 * 1024 / refused.size());
        } else if (kind == u"big head") {
            flood = "GET http://" + site() + "/ HTTP/1.1\r\nX: " + QByteArray(1024 * 1024, 'a') + "\r\n\r\n";
        } else if (kind == u"slow") {
            flood = get(QByteArray());
        }
        qsizetype sent = 0;
        bool refusedMore = false;
        QTimer sender;
        QObject::connect(&sender, &QTimer::timeout, &sender, [&] {
            if (sent >= flood.size() || refusedMore)
                return;
            const qsizetype size = kind == u"slow" ? 1 : flood.size() - sent;
            const ssize_t written = ::send(hostile.front(), flood.constData() + sent, size_t(size),
                                           MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written > 0)
                sent += written;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                refusedMore = true;
        });
        sender.start(kind == u"slow" ? 1000 : 0);

        // An account's request, meanwhile, after every hostile connection has
        // been taken in: the router accepts in order.
        Client account(m_router->port());
        if (held) {
            // Dropped instead, it would get in only with a retry of its
            // handshake, seconds later, if the flood left room for it then.
            QTRY_VERIFY_WITH_TIMEOUT(account.connected(), 10000);
            held = false;
            busy->release();
        }
        account.send(get(authorization(credentials)));
        QVERIFY(account.head().startsWith("HTTP/1.1 200 "));
        QVERIFY(isThePage(account.rest()));

        if (kind == u"many") {
            // Only the newest unauthenticated ones are still held.
            QVERIFY2(descriptors() - descriptorsBefore - count <= RouterServer::MAX_UNAUTHENTICATED + 8,
                     qPrintable(QString::number(descriptors() - descriptorsBefore - count)));
        } else {
            // Ended by the router: refused at once, or at the deadline for
            // one that never finishes its head.
            QTRY_VERIFY_WITH_TIMEOUT(peerClosed(hostile.front()),
                                     RouterConnection::AUTHENTICATION_DEADLINE_MS + 5000);
            const QByteArray answer = readAvailable(hostile.front());
            if (kind == u"pipelined")
                QVERIFY2(answer.count("HTTP/1.1 407 ") <= 1, answer.left(200).constData());
            else if (kind == u"big head")
                QVERIFY2(answer.startsWith("HTTP/1.1 431 "), answer.constData());
            else
                QVERIFY2(answer.isEmpty(), answer.constData());
        }
        // Nothing the hostile clients sent reached a site.
        QCOMPARE(m_site->requests().size(), 1);
        // The old router grew by hundreds of megabytes under the pipelined
        // flood; what it may hold now is a few buffers per connection.
        QVERIFY2(residentKiB() - memoryBefore < 64 * 1024,
                 qPrintable(QStringLiteral("%1 KiB more").arg(residentKiB() - memoryBefore)));
        // The unauthenticated ones that were kept go at their deadline.
        QTRY_VERIFY_WITH_TIMEOUT(descriptors() - descriptorsBefore - count <= 2,
                                 RouterConnection::AUTHENTICATION_DEADLINE_MS + 5000);
    }

    void unreachableUpstream()
    {
        const QString key = QStringLiteral("unreachable");
        const RouteTable::Credentials credentials = m_router->table().credentials(key);
        m_router->set_route(key, upstream(QNetworkProxy::HttpProxy, LocalProxies::freePort()));
        Client client(m_router->port());
        client.send(connect(authorization(credentials)));
        QVERIFY(client.head().startsWith("HTTP/1.1 502 "));
        client.rest();
        QVERIFY(client.closed());
    }

    void aBusyPortIsReported()
    {
        QTcpServer busy;
        QVERIFY(busy.listen(QHostAddress::LocalHost));
        ProxyRouter router;
        QString error;
        QVERIFY(!router.start(busy.serverPort(), &error));
        QVERIFY(!router.running());
        QVERIFY(!error.isEmpty());
    }
};

TAVELO_TEST_GUILESS_MAIN(TestProxyRouter)
#include "TestProxyRouter.moc"
