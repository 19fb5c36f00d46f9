#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QTcpSocket>
#include <QUrlQuery>

LoopbackServer::LoopbackServer(const QString &root, QObject *parent)
    : QObject(parent)
    , m_root(root)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackServer::onNewConnection);
}

LoopbackServer::~LoopbackServer() = default;

bool LoopbackServer::start(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void LoopbackServer::stop()
{
    m_server.close();
}

QUrl LoopbackServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(QString::number(m_port), path));
}

QUrl LoopbackServer::otherHostUrl(const QString &path) const
{
    return QUrl(QStringLiteral("http://localhost:%1%2").arg(QString::number(m_port), path));
}

void LoopbackServer::setAlias(const QString &path, const QString &file)
{
    m_aliases.insert(path, file);
}

void LoopbackServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            socket->write(respond(*buffer));
            socket->disconnectFromHost();
        });
    }
}

namespace {

QByteArray reply(const QByteArray &status, const QByteArray &body, const QByteArray &type,
                 const QList<QByteArray> &headers = {})
{
    QByteArray out = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (const QByteArray &header : headers)
        out += header + "\r\n";
    return out + "\r\n" + body;
}

} // namespace

QByteArray LoopbackServer::respond(const QByteArray &request)
{
    QByteArray answer = respond_to(request);
    if (m_isolated) {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        answer.insert(
            end,
            "\r\nCross-Origin-Opener-Policy: same-origin\r\nCross-Origin-Embedder-Policy: require-corp"
            "\r\nCross-Origin-Resource-Policy: cross-origin");
    }
    return answer;
}

QByteArray LoopbackServer::respond_to(const QByteArray &request)
{
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    if (requestLine.size() < 2)
        return reply("400 Bad Request", "bad request", "text/plain");
    const QUrl target(QString::fromLatin1(requestLine.at(1)));
    const QString path = target.path();
    QString host;
    for (const QByteArray &line : request.split('\n')) {
        if (line.toLower().startsWith("host:"))
            host = QString::fromLatin1(line.mid(5).trimmed());
        else if (line.toLower().startsWith("user-agent:"))
            m_user_agents.insert(path, line.mid(11).trimmed());
    }
    m_requests << host + path;
    emit requestReceived(host + path + (target.hasQuery() ? u'?' + target.query() : QString()));

    if (path == u"/redirect") {
        const QByteArray to
            = QUrlQuery(target).queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8();
        return reply("302 Found", QByteArray(), "text/plain", {"Location: " + to});
    }

    if (path == u"/signal/send" || path == u"/signal/poll") {
        const QUrlQuery query(target);
        const QString room = query.queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded);
        if (path == u"/signal/send") {
            const QString to = query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded);
            m_signals[room + u'\n' + to] << query.queryItemValue(QStringLiteral("data"), QUrl::FullyDecoded);
            return reply("200 OK", "kept", "text/plain");
        }
        const QString reader = query.queryItemValue(QStringLiteral("for"), QUrl::FullyDecoded);
        const QJsonArray messages = QJsonArray::fromStringList(m_signals.take(room + u'\n' + reader));
        return reply("200 OK", QJsonDocument(messages).toJson(QJsonDocument::Compact), "application/json");
    }

    if (const auto text = m_texts.constFind(path); text != m_texts.constEnd())
        return reply("200 OK", text.value(), "text/plain", {"Cache-Control: no-store"});

    QString file = m_aliases.value(path, path == u"/" ? QStringLiteral("/index.html") : path);
    bool attachment = false;
    if (file.startsWith(u"/download/")) {
        file = file.mid(9);
        attachment = true;
    }
    const QString fullPath = QDir::cleanPath(m_root + file);
    if (!fullPath.startsWith(QDir::cleanPath(m_root) + u'/'))
        return reply("403 Forbidden", "forbidden", "text/plain");
    QFile source(fullPath);
    if (!source.open(QIODevice::ReadOnly))
        return reply("404 Not Found", "not found", "text/plain");
    const QByteArray type = QMimeDatabase().mimeTypeForFile(fullPath).name().toUtf8();
    QList<QByteArray> headers;
    if (attachment) {
        // ?name=... sets the name the server suggests; "none" suggests none.
        const QString name = QUrlQuery(target).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        if (name == u"none")
            headers << "Content-Disposition: attachment";
        else
            headers << "Content-Disposition: attachment; filename=\""
                    + (name.isEmpty() ? QFileInfo(fullPath).fileName() : name).toUtf8() + '"';
    }
    return reply("200 OK", source.readAll(), type == "text/html" ? "text/html; charset=utf-8" : type,
                 headers);
}
