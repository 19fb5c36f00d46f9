#include "services/RouterConnection.h"

#include "services/RouteTable.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

namespace {

// A request head larger than this is refused; real ones are a few kilobytes.
constexpr qsizetype MAX_HEAD = 64 * 1024;
// Bytes read ahead of a slower side, per direction: enough to keep loopback
// busy, small enough that a stalled side holds little memory.
constexpr qint64 WINDOW = 256 * 1024;
constexpr qint64 CHUNK = 64 * 1024;
// A client that sends no complete head, or an upstream that neither connects
// nor answers, in this long is given up.
constexpr int TIMEOUT_MS = 30000;

bool validHost(const QByteArray &host)
{
    if (host.isEmpty())
        return false;
    for (const char c : host) {
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '@' || c == '\\' || c == 0x7f)
            return false;
    }
    return true;
}

// "host:port" or "[v6]:port" into its host (without brackets) and port.
bool splitAuthority(const QByteArray &authority, quint16 defaultPort, QByteArray *host, quint16 *port)
{
    QByteArray portText;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        *host = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        portText = rest.mid(1);
    } else {
        const qsizetype colon = authority.lastIndexOf(':');
        *host = colon < 0 ? authority : authority.left(colon);
        portText = colon < 0 ? QByteArray() : authority.mid(colon + 1);
    }
    if (portText.isEmpty()) {
        *port = defaultPort;
    } else {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value == 0 || value > 65535)
            return false;
        *port = quint16(value);
    }
    return *port != 0 && validHost(*host);
}

// The desktop's proxy for an address. Asking the desktop (libproxy: its
// settings, the environment, a PAC script) takes milliseconds, which a new
// connection should not wait each time, so an answer is kept for a minute
// per scheme, host and port; a changed desktop setting reaches new
// connections within that minute.
QNetworkProxy desktopProxyFor(const QUrl &url)
{
    struct Known
    {
        QNetworkProxy proxy;
        qint64 until = 0;
    };
    // Only the router's thread asks.
    thread_local QHash<QString, Known> known;
    constexpr qint64 KEEP_MS = 60000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString key = url.toString();
    const auto found = known.constFind(key);
    if (found != known.constEnd() && found->until > now)
        return found->proxy;
    const QList<QNetworkProxy> answer = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    const QNetworkProxy proxy = answer.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : answer.first();
    if (known.size() > 1000)
        known.clear();
    known.insert(key, Known {proxy, now + KEEP_MS});
    return proxy;
}

} // namespace

RouterConnection::RouterConnection(QTcpSocket *client, std::shared_ptr<const RouteTable> table,
                                   QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_table(std::move(table))
{
    m_client->setParent(this);
    m_client->setReadBufferSize(WINDOW);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(TIMEOUT_MS);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_state == State::Head)
            deleteLater();
        else
            fail("504 Gateway Timeout");
    });
    connect(m_client, &QTcpSocket::readyRead, this, [this] {
        if (m_state == State::Head)
            readHead();
        else if (m_state == State::Piping)
            pump(m_client, m_upstream);
    });
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Piping)
            pump(m_upstream, m_client);
    });
    connect(m_client, &QTcpSocket::disconnected, this, [this] {
        m_clientEnded = true;
        if (m_state == State::Piping) {
            closeIfDone();
        } else if (m_state != State::Closing) {
            m_state = State::Closing;
            deleteLater();
        } else {
            deleteLater();
        }
    });
    m_timeout.start();
    readHead();
}

RouterConnection::~RouterConnection() = default;

void RouterConnection::readHead()
{
    m_buffer += m_client->readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > MAX_HEAD)
            reply("431 Request Header Fields Too Large");
        return;
    }
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    const std::optional<Request> request = parse(head);
    if (!request) {
        reply("400 Bad Request");
        return;
    }
    handle(*request);
}

std::optional<RouterConnection::Request> RouterConnection::parse(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || first.at(0).isEmpty() || first.at(1).isEmpty()
        || !first.at(2).startsWith("HTTP/1."))
        return std::nullopt;
    Request request;
    request.method = first.at(0);
    request.target = first.at(1);
    request.keepAlive = first.at(2) == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Folded lines and names with spaces are how requests are smuggled.
        if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t') || line.left(colon).contains(' '))
            return std::nullopt;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        const QByteArray lower = name.toLower();
        if (lower == "content-length" && value != "0")
            request.hasBody = true;
        if (lower == "transfer-encoding")
            request.hasBody = true;
        if ((lower == "connection" || lower == "proxy-connection") && value.toLower().contains("close"))
            request.keepAlive = false;
        request.headers.append({name, value});
    }
    return request;
}

QByteArray RouterConnection::header(const Request &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

void RouterConnection::handle(const Request &request)
{
    const std::optional<QNetworkProxy> upstream = m_table->authorize(header(request, "Proxy-Authorization"));
    if (!upstream) {
        // The body of a refused request is never read, so the connection can
        // only be kept for the client's next try when there is none.
        const bool keep = request.keepAlive && !request.hasBody;
        reply("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"Tavelo\"\r\n", !keep);
        if (keep) {
            m_timeout.start();
            if (m_buffer.contains("\r\n\r\n"))
                readHead();
        }
        return;
    }
    open(*upstream, request);
}

void RouterConnection::open(const QNetworkProxy &upstream, const Request &request)
{
    m_tunnel = request.method == "CONNECT";
    QByteArray authority;
    QByteArray path;
    if (m_tunnel) {
        authority = request.target;
    } else {
        // Only plain HTTP comes in absolute form; HTTPS and WebSockets come as tunnels.
        if (!request.target.toLower().startsWith("http://")) {
            reply("400 Bad Request");
            return;
        }
        const QByteArray rest = request.target.mid(7);
        qsizetype end = rest.size();
        for (const char stop : {'/', '?', '#'}) {
            const qsizetype at = rest.indexOf(stop);
            if (at >= 0 && at < end)
                end = at;
        }
        authority = rest.left(end);
        path = rest.mid(end);
        if (path.isEmpty() || !path.startsWith('/'))
            path.prepend('/');
    }
    QByteArray host;
    quint16 port = 0;
    if (!splitAuthority(authority, m_tunnel ? 443 : 80, &host, &port)) {
        reply("400 Bad Request");
        return;
    }
    const QString hostName = QString::fromLatin1(host);

    QNetworkProxy hop = upstream;
    if (hop.type() == QNetworkProxy::DefaultProxy) {
        // Following the desktop: asked here, on the router's thread, because
        // the answer may take a network round of its own (a PAC script).
        QUrl url;
        url.setScheme(m_tunnel ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(hostName);
        url.setPort(port);
        hop = desktopProxyFor(url);
    }
    QNetworkProxy::ProxyType type = hop.type();
    if (type == QNetworkProxy::HttpCachingProxy)
        type = m_tunnel ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy;
    if (type != QNetworkProxy::HttpProxy && type != QNetworkProxy::Socks5Proxy)
        type = QNetworkProxy::NoProxy;

    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(WINDOW);
    connect(m_upstream, &QTcpSocket::connected, this, &RouterConnection::upstreamConnected);
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
        if (m_state == State::Upstream)
            readUpstreamAnswer();
        else if (m_state == State::Piping)
            pump(m_upstream, m_client);
    });
    connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Piping)
            pump(m_client, m_upstream);
    });
    connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
        m_upstreamEnded = true;
        if (m_state == State::Piping)
            closeIfDone();
        else if (m_state != State::Closing)
            fail("502 Bad Gateway");
    });
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
        if (m_state == State::Opening || m_state == State::Upstream)
            fail("502 Bad Gateway");
    });

    const QByteArray version = " HTTP/1.1";
    if (type == QNetworkProxy::HttpProxy) {
        m_upstream->setProxy(QNetworkProxy::NoProxy);
        m_upstream->connectToHost(hop.hostName(), hop.port() ? hop.port() : 80);
        if (m_tunnel) {
            m_forward
                = "CONNECT " + authority + version + "\r\nHost: " + authority + "\r\n" + basic(hop) + "\r\n";
        } else {
            m_forward = rewrite(request, request.method + ' ' + request.target + version, hop) + m_buffer;
            m_buffer.clear();
        }
        m_awaitAnswer = true;
    } else {
        if (type == QNetworkProxy::Socks5Proxy) {
            if (!hop.port())
                hop.setPort(1080);
            m_upstream->setProxy(hop);
        } else {
            // Never the application proxy: that is the router itself.
            m_upstream->setProxy(QNetworkProxy::NoProxy);
        }
        m_upstream->connectToHost(hostName, port);
        if (!m_tunnel) {
            m_forward = rewrite(request, request.method + ' ' + path + version, QNetworkProxy()) + m_buffer;
            m_buffer.clear();
        }
    }
    m_state = State::Opening;
    m_timeout.start();
}

QByteArray RouterConnection::rewrite(const Request &request, const QByteArray &line,
                                     const QNetworkProxy &upstream)
{
    QByteArray out = line + "\r\n";
    for (const auto &[name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (lower == "proxy-authorization" || lower == "proxy-connection" || lower == "connection"
            || lower == "keep-alive")
            continue;
        out += name + ": " + value + "\r\n";
    }
    out += basic(upstream);
    return out + "Connection: close\r\n\r\n";
}

QByteArray RouterConnection::basic(const QNetworkProxy &proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy || proxy.user().isEmpty())
        return QByteArray();
    const QByteArray pair = proxy.user().toUtf8() + ':' + proxy.password().toUtf8();
    return "Proxy-Authorization: Basic " + pair.toBase64() + "\r\n";
}

void RouterConnection::upstreamConnected()
{
    if (!m_forward.isEmpty())
        m_upstream->write(m_forward);
    m_forward.clear();
    if (m_awaitAnswer) {
        m_state = State::Upstream;
        return;
    }
    startPiping(m_tunnel ? QByteArray("HTTP/1.1 200 Connection established\r\n\r\n") : QByteArray());
}

void RouterConnection::readUpstreamAnswer()
{
    m_answer += m_upstream->readAll();
    const qsizetype end = m_answer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_answer.size() > MAX_HEAD)
            fail("502 Bad Gateway");
        return;
    }
    const QList<QByteArray> status = m_answer.left(m_answer.indexOf("\r\n")).split(' ');
    const QByteArray code
        = status.size() >= 2 && status.at(0).startsWith("HTTP/1.") ? status.at(1) : QByteArray();
    // The upstream refusing the stored user and password: passed on, its
    // challenge would reach the engine as the router's own, which the
    // account would answer with its router secret, again and again.
    if (code.isEmpty() || code == "407" || (m_tunnel && !code.startsWith('2'))) {
        fail("502 Bad Gateway");
        return;
    }
    QByteArray answer = std::exchange(m_answer, QByteArray());
    if (m_tunnel) {
        // What follows the upstream's answer already belongs to the tunnel.
        answer = "HTTP/1.1 200 Connection established\r\n\r\n" + answer.mid(end + 4);
    }
    startPiping(answer);
}

void RouterConnection::startPiping(const QByteArray &toClient)
{
    m_state = State::Piping;
    m_timeout.stop();
    if (!toClient.isEmpty())
        m_client->write(toClient);
    if (!m_buffer.isEmpty())
        m_upstream->write(m_buffer);
    m_buffer.clear();
    pump(m_client, m_upstream);
    pump(m_upstream, m_client);
}

void RouterConnection::pump(QTcpSocket *from, QTcpSocket *to)
{
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < WINDOW) {
        const QByteArray chunk = from->read(CHUNK);
        if (chunk.isEmpty())
            break;
        to->write(chunk);
    }
    closeIfDone();
}

void RouterConnection::closeIfDone()
{
    // A side that has ended and whose bytes have all been passed on ends the
    // other one, once the other has written out what it holds.
    if (m_clientEnded && m_client->bytesAvailable() == 0
        && m_upstream->state() == QAbstractSocket::ConnectedState)
        m_upstream->disconnectFromHost();
    if (m_upstreamEnded && m_upstream->bytesAvailable() == 0
        && m_client->state() == QAbstractSocket::ConnectedState)
        m_client->disconnectFromHost();
    if (m_client->state() == QAbstractSocket::UnconnectedState
        && m_upstream->state() == QAbstractSocket::UnconnectedState && m_state != State::Closing) {
        m_state = State::Closing;
        deleteLater();
    }
}

void RouterConnection::reply(const QByteArray &status, const QByteArray &extraHeaders, bool close)
{
    m_client->write("HTTP/1.1 " + status + "\r\n" + extraHeaders + "Content-Length: 0\r\n"
                    + (close ? QByteArray("Connection: close\r\n") : QByteArray()) + "\r\n");
    if (close) {
        m_state = State::Closing;
        m_timeout.stop();
        m_client->disconnectFromHost();
    }
}

void RouterConnection::fail(const QByteArray &status)
{
    if (m_state == State::Closing)
        return;
    if (m_upstream) {
        m_upstream->disconnect(this);
        m_upstream->abort();
    }
    if (m_state == State::Piping) {
        // The client has been answered already; all it can learn is the end.
        m_state = State::Closing;
        m_client->disconnectFromHost();
        return;
    }
    reply(status);
}
