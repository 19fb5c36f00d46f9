#pragma once

// A real HTTPS server on loopback for the tests, with certificates made at
// test time by a test CA that only the test process trusts. Each path gets a
// canned answer; the server counts the body bytes it managed to send, which
// shows how much of a large body a client read before it gave up.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

class QSslServer;
class QSslSocket;

namespace TestCertificates {

// Makes, in `folder`, a CA ("ca.pem") with a server certificate for
// localhost and 127.0.0.1 ("server.pem", "server.key"), and a second CA's
// server certificate for the same names ("stranger.pem", "stranger.key").
bool make(const QString &folder);
// The test process (and nothing else) trusts the first CA from now on.
bool trustCa(const QString &folder);

} // namespace TestCertificates

class HttpsTestServer final : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Without a Content-Length the body ends when the connection closes.
        bool declareLength = true;
        // Sends this many bytes of filler instead of `body`, as fast as the
        // client reads them.
        qint64 streamBytes = 0;
        // Reads the request and never answers.
        bool hang = false;
    };

    HttpsTestServer(const QString &certificate, const QString &key, QObject *parent = nullptr);
    bool start();
    quint16 port() const;
    QString origin() const; // "https://localhost:<port>"

    void route(const QString &path, const Response &response);
    // Request lines received ("GET /path"), and their User-Agent headers.
    QStringList requests;
    QList<QByteArray> userAgents;
    qint64 bodyBytesSent() const { return m_sent; }

private:
    void serve(QSslSocket *socket);
    void answer(QSslSocket *socket, const QString &path);
    void pump(QSslSocket *socket, qint64 remaining);

    QSslServer *m_server = nullptr;
    QSslConfiguration m_config;
    QHash<QString, Response> m_routes;
    qint64 m_sent = 0;
};
