#pragma once

// One client connection of the routing proxy, on the router's thread: reads a
// request head, checks its Proxy-Authorization against the route table (407
// otherwise, and nothing is forwarded), opens the upstream the entry says
// (directly, through an HTTP proxy or through a SOCKS 5 proxy) and then copies
// bytes both ways until either side closes. `CONNECT` opens a tunnel (the web
// client's HTTPS and WebSocket traffic); a request in absolute form is sent on
// as a single request that closes its connection afterwards.

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class QTcpSocket;
class RouteTable;

class RouterConnection final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouterConnection)

public:
    RouterConnection(QTcpSocket *client, std::shared_ptr<const RouteTable> table, QObject *parent);
    ~RouterConnection() override;

private:
    enum class State {
        Head, // reading the client's request head
        Opening, // connecting to the upstream
        Upstream, // waiting for the head of an upstream HTTP proxy's answer
        Piping, // copying both ways
        Closing,
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool hasBody = false;
        bool keepAlive = true;
    };

    void readHead();
    void handle(const Request &request);
    void open(const QNetworkProxy &upstream, const Request &request);
    void upstreamConnected();
    void readUpstreamAnswer();
    void startPiping(const QByteArray &toClient);
    void pump(QTcpSocket *from, QTcpSocket *to);
    void closeIfDone();
    void reply(const QByteArray &status, const QByteArray &extraHeaders = QByteArray(), bool close = true);
    void fail(const QByteArray &status);

    static std::optional<Request> parse(const QByteArray &head);
    static QByteArray header(const Request &request, const QByteArray &name);
    // The request as the next hop reads it: its own line, the headers without
    // the hop's own, the upstream's credentials, and a connection that closes.
    static QByteArray rewrite(const Request &request, const QByteArray &line, const QNetworkProxy &upstream);
    static QByteArray basic(const QNetworkProxy &proxy);

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    std::shared_ptr<const RouteTable> m_table;
    State m_state = State::Head;
    // Client bytes read but not yet handled.
    QByteArray m_buffer;
    // What the upstream gets once it is connected.
    QByteArray m_forward;
    // The request was CONNECT.
    bool m_tunnel = false;
    // The upstream is an HTTP proxy, whose answer is read before it is passed on.
    bool m_awaitAnswer = false;
    QByteArray m_answer;
    bool m_clientEnded = false;
    bool m_upstreamEnded = false;
    QTimer m_timeout;
};
