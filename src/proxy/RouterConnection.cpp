#include "proxy/RouterConnection.h"

#include "proxy/RouteTable.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace {

// A request head larger than this is refused; real ones are a few kilobytes.
constexpr qsizetype MAX_HEAD = 64 * 1024;
// Bytes read ahead of a slower side, per direction: enough to keep loopback
// busy, small enough that a stalled side holds little memory.
constexpr qint64 WINDOW = 256 * 1024;
constexpr qint64 CHUNK = 64 * 1024;
// An upstream that neither connects nor answers in this long is given up,
// and so is a client that does not take the router's last words.
constexpr int TIMEOUT_MS = 30000;

bool is_token_char(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool is_token(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// No control character but the tab, and no DEL: a bare CR or LF inside a
// value is how a second request is smuggled into the first.
bool is_field_text(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

bool is_target(QByteArrayView text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

// 1 to 5 ASCII digits and nothing else: no sign, no space, no CR.
std::optional<quint16> port_number(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 5
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const uint value = text.toUInt();
    if (value == 0 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

std::optional<qint64> content_length(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return text.toLongLong();
}

bool valid_host(const QByteArray &host)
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
bool split_authority(const QByteArray &authority, quint16 default_port, QByteArray *host, quint16 *port)
{
    QByteArray port_text;
    bool has_port = false;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return false;
        *host = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return false;
        has_port = !rest.isEmpty();
        port_text = rest.mid(1);
    } else {
        const qsizetype colon = authority.lastIndexOf(':');
        has_port = colon >= 0;
        *host = colon < 0 ? authority : authority.left(colon);
        port_text = colon < 0 ? QByteArray() : authority.mid(colon + 1);
    }
    if (!has_port) {
        *port = default_port;
    } else {
        const std::optional<quint16> number = port_number(port_text);
        if (!number)
            return false;
        *port = *number;
    }
    return valid_host(*host);
}

enum class HeadRead {
    Complete, // `end` is where the head ends
    Partial, // more bytes are needed
    TooLarge,
};

// Reads a head from `from` into `buffer`: never more than the largest head
// allowed and the bytes that end it (what comes beyond waits in the socket,
// whose buffer is bounded), and the search for its end resumes where the
// last one stopped, so a head that arrives a byte at a time is not scanned
// again and again.
HeadRead read_head_from(QTcpSocket *from, QByteArray *buffer, qsizetype *scanned, qsizetype *end)
{
    const qint64 room = MAX_HEAD + 4 - buffer->size();
    if (room > 0)
        *buffer += from->read(room);
    *end = buffer->indexOf("\r\n\r\n", std::max<qsizetype>(0, *scanned - 3));
    *scanned = *end < 0 ? buffer->size() : *end;
    if (*end > MAX_HEAD || (*end < 0 && buffer->size() > MAX_HEAD))
        return HeadRead::TooLarge;
    return *end < 0 ? HeadRead::Partial : HeadRead::Complete;
}

// The desktop's proxy for an address. Asking the desktop (libproxy: its
// settings, the environment, a PAC script) takes milliseconds, which a new
// connection should not wait each time, so an answer is kept for a minute
// per scheme, host and port; a changed desktop setting reaches new
// connections within that minute.
QNetworkProxy desktop_proxy_for(const QUrl &url)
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
    // Fixed from the moment of connecting: nothing a client sends without
    // the secret moves it.
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(AUTHENTICATION_DEADLINE_MS);
    connect(&m_deadline, &QTimer::timeout, this, &RouterConnection::close);
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(TIMEOUT_MS);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_state == State::Opening || m_state == State::Upstream)
            fail("504 Gateway Timeout");
        else
            close();
    });
    connect(m_client, &QTcpSocket::readyRead, this, [this] {
        if (m_state == State::Head)
            read_head();
        else if (m_state == State::Piping || (m_state == State::Upstream && !m_tunnel))
            pump(m_client, m_upstream);
    });
    connect(m_client, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Piping)
            pump(m_upstream, m_client);
    });
    connect(m_client, &QTcpSocket::disconnected, this, [this] {
        m_client_ended = true;
        if (m_state == State::Piping) {
            close_if_done();
        } else {
            m_state = State::Closing;
            deleteLater();
        }
    });
}

RouterConnection::~RouterConnection() = default;

void RouterConnection::start()
{
    m_deadline.start();
    read_head();
}

void RouterConnection::close()
{
    m_state = State::Closing;
    m_deadline.stop();
    m_timeout.stop();
    if (m_upstream) {
        m_upstream->disconnect(this);
        m_upstream->abort();
    }
    m_client->disconnect(this);
    m_client->abort();
    deleteLater();
}

void RouterConnection::read_head()
{
    qsizetype end = -1;
    const HeadRead read = read_head_from(m_client, &m_buffer, &m_scanned, &end);
    if (read == HeadRead::TooLarge)
        reply("431 Request Header Fields Too Large");
    if (read != HeadRead::Complete)
        return;
    const QByteArray head = m_buffer.left(end);
    m_buffer.remove(0, end + 4);
    m_scanned = 0;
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
    QList<QByteArrayView> text;
    text.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Every line but the last ends in CR LF (the last one's CR LF ends
        // the head and was cut off with it).
        const QByteArray &line = lines.at(i);
        const bool last = i == lines.size() - 1;
        if (!last && !line.endsWith('\r'))
            return std::nullopt;
        text.append(QByteArrayView(line).first(last ? line.size() : line.size() - 1));
    }
    const QList<QByteArray> first = text.first().toByteArray().split(' ');
    if (first.size() != 3 || !is_token(first.at(0)) || !is_target(first.at(1))
        || (first.at(2) != "HTTP/1.1" && first.at(2) != "HTTP/1.0"))
        return std::nullopt;
    Request request;
    request.method = first.at(0);
    request.target = first.at(1);
    std::optional<qint64> length;
    bool chunked = false;
    bool encoded = false;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QByteArrayView line = text.at(i);
        const qsizetype colon = line.indexOf(':');
        // Folded lines, names with spaces and stray control characters are
        // how requests are smuggled.
        if (colon <= 0 || !is_token(line.first(colon)) || !is_field_text(line))
            return std::nullopt;
        const QByteArray name = line.first(colon).toByteArray();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        const QByteArray lower = name.toLower();
        if (lower == "content-length") {
            const std::optional<qint64> given = content_length(value);
            if (!given || (length && *length != *given))
                return std::nullopt;
            length = given;
        } else if (lower == "transfer-encoding") {
            encoded = true;
            chunked = value.toLower().split(',').last().trimmed() == "chunked";
        }
        request.headers.append({name, value});
    }
    // Both framings at once, or a coding whose end cannot be found: the hops
    // would disagree about where the request ends.
    if (encoded && (length || !chunked))
        return std::nullopt;
    request.body = chunked ? HttpBodyEnd::chunked() : HttpBodyEnd::length(length.value_or(0));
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
    const std::optional<RouteTable::Route> route = m_table->authorize(header(request, "Proxy-Authorization"));
    if (!route) {
        // One challenge per connection: the engine answers it on a new one,
        // and a client that never reads cannot pile up answers.
        reply("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"Tavelo\"\r\n");
        return;
    }
    m_authenticated = true;
    m_route_key = route->key;
    m_deadline.stop();
    open(route->upstream, request);
}

void RouterConnection::open(const QNetworkProxy &upstream, const Request &request)
{
    m_tunnel = request.method == "CONNECT";
    m_head_request = request.method == "HEAD";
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
    if (!split_authority(authority, m_tunnel ? 443 : 80, &host, &port)) {
        reply("400 Bad Request");
        return;
    }
    const QString host_name = QString::fromLatin1(host);

    QNetworkProxy hop = upstream;
    if (hop.type() == QNetworkProxy::DefaultProxy) {
        // Following the desktop: asked here, on the router's thread, because
        // the answer may take a network round of its own (a PAC script).
        QUrl url;
        url.setScheme(m_tunnel ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(host_name);
        url.setPort(port);
        hop = desktop_proxy_for(url);
    }
    QNetworkProxy::ProxyType type = hop.type();
    if (type == QNetworkProxy::HttpCachingProxy)
        type = m_tunnel ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy;
    if (type != QNetworkProxy::HttpProxy && type != QNetworkProxy::Socks5Proxy)
        type = QNetworkProxy::NoProxy;
    // The kind the hop is spoken to as, before its credentials are added.
    hop.setType(type);

    m_upstream = new QTcpSocket(this);
    m_upstream->setReadBufferSize(WINDOW);
    connect(m_upstream, &QTcpSocket::connected, this, &RouterConnection::upstream_connected);
    connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
        if (m_state == State::Upstream)
            read_upstream_answer();
        else if (m_state == State::Piping)
            pump(m_upstream, m_client);
    });
    connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
        if (m_state == State::Piping || (m_state == State::Upstream && !m_tunnel))
            pump(m_client, m_upstream);
    });
    connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
        m_upstream_ended = true;
        if (m_state == State::Piping)
            close_if_done();
        else if (m_state != State::Closing)
            fail("502 Bad Gateway");
    });
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
        if (m_state == State::Opening || m_state == State::Upstream)
            fail("502 Bad Gateway");
    });

    const QByteArray version = " HTTP/1.1";
    if (!m_tunnel) {
        // What the client sent after the head up to the end of its body; a
        // second request behind it is not this connection's business.
        m_request_body = request.body;
        const qsizetype body = m_request_body->feed(m_buffer.constData(), m_buffer.size());
        m_buffer.truncate(std::max<qsizetype>(body, 0));
        // An HTTP proxy takes the absolute address; a site its path.
        const QByteArray line
            = request.method + ' ' + (type == QNetworkProxy::HttpProxy ? request.target : path);
        m_forward = rewrite(request, line + version, hop) + std::exchange(m_buffer, QByteArray());
    }
    if (type == QNetworkProxy::HttpProxy) {
        m_upstream->setProxy(QNetworkProxy::NoProxy);
        m_upstream->connectToHost(hop.hostName(), hop.port() ? hop.port() : 80);
        if (m_tunnel)
            m_forward
                = "CONNECT " + authority + version + "\r\nHost: " + authority + "\r\n" + basic(hop) + "\r\n";
    } else {
        if (type == QNetworkProxy::Socks5Proxy) {
            if (!hop.port())
                hop.setPort(1080);
            m_upstream->setProxy(hop);
        } else {
            // Never the application proxy: that is the router itself.
            m_upstream->setProxy(QNetworkProxy::NoProxy);
        }
        m_upstream->connectToHost(host_name, port);
    }
    // A tunnel through an HTTP proxy starts with that proxy's answer; a plain
    // request's answer is always read before it is passed on.
    m_await_answer = !m_tunnel || type == QNetworkProxy::HttpProxy;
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

void RouterConnection::upstream_connected()
{
    if (!m_forward.isEmpty())
        m_upstream->write(std::exchange(m_forward, QByteArray()));
    if (m_await_answer) {
        m_state = State::Upstream;
        // The rest of a request's body, while its answer is awaited.
        if (!m_tunnel)
            pump(m_client, m_upstream);
        return;
    }
    start_piping(QByteArray("HTTP/1.1 200 Connection established\r\n\r\n"));
}

void RouterConnection::read_upstream_answer()
{
    // Interim answers (100 Continue) come before the real one: a loop, so
    // any number of them costs no stack.
    while (m_state == State::Upstream) {
        qsizetype end = -1;
        const HeadRead read = read_head_from(m_upstream, &m_answer, &m_answer_scanned, &end);
        if (read == HeadRead::TooLarge)
            fail("502 Bad Gateway");
        if (read != HeadRead::Complete)
            return;
        const QByteArray head = m_answer.left(end);
        const QByteArray rest = m_answer.mid(end + 4);
        m_answer.clear();
        m_answer_scanned = 0;
        const qsizetype line_end = head.indexOf("\r\n");
        const QList<QByteArray> status = (line_end < 0 ? head : head.left(line_end)).split(' ');
        const QByteArray code
            = status.size() >= 2 && status.at(0).startsWith("HTTP/1.") && status.at(1).size() == 3
            ? status.at(1)
            : QByteArray();
        // An upstream's or a site's challenge passed on would reach the
        // engine as the router's own, which the account would answer with its
        // router secret, again and again.
        if (code.isEmpty() || code == "407" || (m_tunnel && !code.startsWith('2'))) {
            fail("502 Bad Gateway");
            return;
        }
        if (m_tunnel) {
            // What follows the upstream's answer already belongs to the tunnel.
            start_piping("HTTP/1.1 200 Connection established\r\n\r\n" + rest);
            return;
        }
        if (!pass_answer_head(head, code))
            return;
        if (m_state == State::Upstream) {
            // An interim answer: the real one follows.
            m_answer = rest;
            continue;
        }
        if (!rest.isEmpty()) {
            const qsizetype body = m_answer_body->feed(rest.constData(), rest.size());
            if (body < 0) {
                close();
                return;
            }
            m_client->write(rest.left(body));
        }
        if (m_answer_body->done()) {
            finish_answer();
            return;
        }
        pump(m_upstream, m_client);
    }
}

bool RouterConnection::pass_answer_head(const QByteArray &head, const QByteArray &code)
{
    const qsizetype line_end = head.indexOf("\r\n");
    const QByteArray status_line = line_end < 0 ? head : head.left(line_end);
    QByteArray out = status_line + "\r\n";
    std::optional<qint64> length;
    bool encoded = false;
    bool chunked = false;
    if (line_end >= 0) {
        for (const QByteArray &raw : head.mid(line_end + 2).split('\n')) {
            const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || !is_token(QByteArrayView(line).first(colon)) || !is_field_text(line)) {
                fail("502 Bad Gateway");
                return false;
            }
            const QByteArray lower = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (lower == "connection" || lower == "keep-alive" || lower == "proxy-connection"
                || lower == "proxy-authenticate")
                continue;
            if (lower == "content-length") {
                length = content_length(value);
                if (!length) {
                    fail("502 Bad Gateway");
                    return false;
                }
            } else if (lower == "transfer-encoding") {
                encoded = true;
                chunked = value.toLower().split(',').last().trimmed() == "chunked";
            }
            out += line + "\r\n";
        }
    }
    const int status = code.toInt();
    if (status >= 100 && status < 200 && status != 101) {
        m_client->write(out + "\r\n");
        return true;
    }
    // The engine keeps a proxy connection for its next request, whatever
    // host that is for; this one carries no second request.
    m_client->write(out + "Connection: close\r\n\r\n");
    if (status == 101)
        m_answer_body = HttpBodyEnd::until_close();
    else if (m_head_request || status == 204 || status == 304)
        m_answer_body = HttpBodyEnd::none();
    else if (encoded)
        m_answer_body = chunked ? HttpBodyEnd::chunked() : HttpBodyEnd::until_close();
    else if (length)
        m_answer_body = HttpBodyEnd::length(*length);
    else
        m_answer_body = HttpBodyEnd::until_close();
    m_state = State::Piping;
    m_timeout.stop();
    return true;
}

void RouterConnection::start_piping(const QByteArray &to_client)
{
    m_state = State::Piping;
    m_timeout.stop();
    if (!to_client.isEmpty())
        m_client->write(to_client);
    if (!m_buffer.isEmpty())
        m_upstream->write(std::exchange(m_buffer, QByteArray()));
    pump(m_client, m_upstream);
    pump(m_upstream, m_client);
}

void RouterConnection::pump(QTcpSocket *from, QTcpSocket *to)
{
    std::optional<HttpBodyEnd> &frame = from == m_client ? m_request_body : m_answer_body;
    while (m_state != State::Closing && from->bytesAvailable() > 0 && to->bytesToWrite() < WINDOW) {
        QByteArray chunk = from->read(CHUNK);
        if (chunk.isEmpty())
            break;
        if (frame) {
            const qsizetype body = frame->feed(chunk.constData(), chunk.size());
            if (body < 0) {
                close();
                return;
            }
            chunk.truncate(body);
        }
        if (!chunk.isEmpty())
            to->write(chunk);
        if (frame && frame->done() && from == m_upstream) {
            finish_answer();
            return;
        }
    }
    if (m_state == State::Piping)
        close_if_done();
}

void RouterConnection::finish_answer()
{
    // The one answer is out: the upstream has nothing more to say here, and
    // the client goes once it has read it.
    m_upstream->disconnect(this);
    m_upstream->abort();
    m_state = State::Closing;
    m_client->disconnectFromHost();
    linger();
}

void RouterConnection::close_if_done()
{
    // A side that has ended and whose bytes have all been passed on ends the
    // other one, once the other has written out what it holds.
    if (m_client_ended && m_client->bytesAvailable() == 0
        && m_upstream->state() == QAbstractSocket::ConnectedState)
        m_upstream->disconnectFromHost();
    if (m_upstream_ended && m_upstream->bytesAvailable() == 0
        && m_client->state() == QAbstractSocket::ConnectedState)
        m_client->disconnectFromHost();
    if (m_client->state() == QAbstractSocket::UnconnectedState
        && m_upstream->state() == QAbstractSocket::UnconnectedState && m_state != State::Closing) {
        m_state = State::Closing;
        deleteLater();
    }
}

void RouterConnection::reply(const QByteArray &status, const QByteArray &extra_headers)
{
    m_client->write("HTTP/1.1 " + status + "\r\n" + extra_headers
                    + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    m_state = State::Closing;
    m_client->disconnectFromHost();
    linger();
}

void RouterConnection::linger()
{
    // A client that never reads its last answer keeps the socket from
    // closing: it gets a while to take it, then the socket goes anyway.
    if (m_state == State::Closing && m_client->state() != QAbstractSocket::UnconnectedState)
        m_timeout.start();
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
        linger();
        return;
    }
    reply(status);
}
