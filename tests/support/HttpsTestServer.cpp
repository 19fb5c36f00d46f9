/*
 * Makes short-lived certificates with the openssl command and serves canned answers over TLS on
 * loopback. make() has to succeed before trustCa() or a server can load the files it leaves in the
 * folder. A connection then passes from serve(), which collects the request head, to answer(),
 * which looks up the path, and on to pump() when the body is filler. All of this runs on signals,
 * so the server's thread must keep its event loop turning for a client to get an answer.
 */
#include "HttpsTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <memory>

namespace TestCertificates {

namespace {

bool openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // openssl reports its errors on standard error; merging the channels lets the one readAll() in
    // the warning pick them up.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() also returns false for a process that never started, so a missing openssl
    // program ends here too.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("openssl %s failed: %s", qPrintable(arguments.join(u' ')), process.readAll().constData());
        return false;
    }
    return true;
}

bool makeCa(const QString &folder, const QString &name, const QString &subject)
{
    // With -x509 the result is a self-signed certificate instead of a signing request, and -nodes
    // leaves the key unencrypted, so nothing prompts for a passphrase.
    return openssl(folder,
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                    name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), subject});
}

bool makeServer(const QString &folder, const QString &ca, const QString &name)
{
    // Takes two commands: req writes a new key and a signing request, then x509 signs that request
    // with the CA's key. The host names come from names.ext, found through the working directory,
    // so make() must have written it before.
    return openssl(folder,
                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=localhost")})
        && openssl(folder,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                    QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("names.ext")});
}

} // namespace

bool make(const QString &folder)
{
    QFile names(QDir(folder).filePath(QStringLiteral("names.ext")));
    if (!names.open(QIODevice::WriteOnly))
        return false;
    names.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    // Closing flushes the text to disk before openssl, a separate process, reads it.
    names.close();
    // Both CAs come first because makeServer() signs with their key files; the chain stops at the
    // first command that fails.
    return makeCa(folder, QStringLiteral("ca"), QStringLiteral("/CN=Tavelo Test CA"))
        && makeCa(folder, QStringLiteral("stranger-ca"), QStringLiteral("/CN=Someone Else"))
        && makeServer(folder, QStringLiteral("ca"), QStringLiteral("server"))
        && makeServer(folder, QStringLiteral("stranger-ca"), QStringLiteral("stranger"));
}

bool trustCa(const QString &folder)
{
    const QList<QSslCertificate> ca
        = QSslCertificate::fromPath(QDir(folder).filePath(QStringLiteral("ca.pem")), QSsl::Pem);
    if (ca.isEmpty())
        return false;
    // This is a copy: the added CA counts only once the copy is set as the default again, and then
    // for sockets that take their configuration from it afterwards. The CAs already in it stay.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

} // namespace TestCertificates

HttpsTestServer::HttpsTestServer(const QString &certificate, const QString &key, QObject *parent)
    : QObject(parent)
    , m_server(new QSslServer(this))
{
    // A key file that cannot be opened or parsed leaves the private key null. The constructor
    // cannot report that, so start() checks for it and returns false.
    QFile keyFile(key);
    if (keyFile.open(QIODevice::ReadOnly))
        m_config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificate, QSsl::Pem);
    if (!chain.isEmpty())
        m_config.setLocalCertificate(chain.first());
    m_config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(m_config);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // Empties the queue, since more than one connection may be waiting by the time this runs.
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            serve(qobject_cast<QSslSocket *>(socket));
    });
}

bool HttpsTestServer::start()
{
    // Port 0 lets the system pick a free port, so port() and origin() are of use only after this
    // has returned true.
    return !m_config.privateKey().isNull() && m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 HttpsTestServer::port() const
{
    return m_server->serverPort();
}

QString HttpsTestServer::origin() const
{
    return QStringLiteral("https://localhost:") + QString::number(port());
}

// The key is compared with the request target as sent, query included: a route for "/a" does not
// answer "/a?x=1". A second call for the same path replaces the first response.
void HttpsTestServer::route(const QString &path, const Response &response)
{
    m_routes.insert(path, response);
}

void HttpsTestServer::serve(QSslSocket *socket)
{
    if (!socket)
        return;
    // The head may arrive in several pieces, so the buffer has to outlive each readyRead; the
    // lambda's shared pointer keeps it as long as the connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "user-agent:" is 11 characters long, hence mid(11) for its value.
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        QByteArray agent;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                agent = line.mid(11).trimmed();
        }
        buffer->clear();
        if (first.size() < 2)
            return;
        // Recorded before answering, so a request to a hanging route is listed too. Both lists
        // grow together: the same index belongs to the same request.
        requests << QString::fromLatin1(first.at(0) + ' ' + first.at(1));
        userAgents << agent;
        answer(socket, QString::fromLatin1(first.at(1)));
    });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
}

void HttpsTestServer::answer(QSslSocket *socket, const QString &path)
{
    const auto found = m_routes.constFind(path);
    Response response
        = found != m_routes.constEnd() ? found.value() : Response {404, "not here", {}, true, 0, false};
    if (response.hang)
        return;
    // A positive streamBytes takes precedence over the body, here for the length and below for
    // what is sent.
    const qint64 length = response.streamBytes > 0 ? response.streamBytes : response.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\nConnection: close\r\n";
    for (const auto &[name, value] : std::as_const(response.headers))
        head += name + ": " + value + "\r\n";
    if (response.declareLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (response.streamBytes > 0) {
        pump(socket, response.streamBytes);
        return;
    }
    socket->write(response.body);
    m_sent += response.body.size();
    // What is still queued goes out before the socket closes.
    socket->disconnectFromHost();
}

// Tops up the socket while less than 32 KB waits in its plain and encrypted buffers together, in
// chunks of at most 16 KB: 20000 remaining bytes go as 16384 and then 3616. If the client stops
// reading, the buffers stay full and m_sent stops growing. m_sent counts bytes handed to the
// socket, so it runs somewhat ahead of what the client has read.
void HttpsTestServer::pump(QSslSocket *socket, qint64 remaining)
{
    // Only as fast as the client reads: a chunk whenever the last one left.
    auto left = std::make_shared<qint64>(remaining);
    // `left` is shared because the connected copy of this lambda and the direct call below must
    // count down the same number.
    auto more = [this, socket, left] {
        while (*left > 0 && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 32 * 1024) {
            const qint64 chunk = std::min<qint64>(*left, 16 * 1024);
            socket->write(QByteArray(chunk, 'x'));
            *left -= chunk;
            m_sent += chunk;
        }
        if (*left == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, more);
    more();
}
