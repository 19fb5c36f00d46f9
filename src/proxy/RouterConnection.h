#pragma once

// One client connection of the routing proxy, on the router's thread: reads a
// request head, checks its Proxy-Authorization against the route table (one
// 407 and the end of the connection otherwise, and nothing is forwarded),
// opens the upstream the entry says (directly, through an HTTP proxy or
// through a SOCKS 5 proxy) and then copies bytes both ways. `CONNECT` opens a
// tunnel (the web client's HTTPS and WebSocket traffic) that lasts until
// either side closes; a request in absolute form carries that one request and
// its one answer, told and made to close afterwards.

#include "proxy/HttpBodyEnd.h"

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
    // A client that has not proven an account's secret in this long is let
    // go, however slowly it keeps sending.
    static constexpr int AUTHENTICATION_DEADLINE_MS = 5000;

    RouterConnection(QTcpSocket *client, std::shared_ptr<const RouteTable> table, QObject *parent);
    ~RouterConnection() override;

    // Reads what the client has sent already; separate from construction so
    // that whoever keeps the connection knows of it before it can end.
    void start();
    // Whether a request carried the secret of a route.
    bool authenticated() const { return m_authenticated; }
    QString route_key() const { return m_route_key; }
    // Drops both sides at once; the object deletes itself.
    void close();

private:
    enum class State {
        Head, // reading the client's request head
        Opening, // connecting to the upstream
        Upstream, // reading the head of the upstream's answer
        Piping, // copying both ways
        Closing,
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        HttpBodyEnd body = HttpBodyEnd::none();
    };

    void read_head();
    void handle(const Request &request);
    void open(const QNetworkProxy &upstream, const Request &request);
    void upstream_connected();
    void read_upstream_answer();
    // A plain request's answer head, passed on with its connection closing;
    // false when it was refused instead.
    bool pass_answer_head(const QByteArray &head, const QByteArray &code);
    void start_piping(const QByteArray &to_client);
    void pump(QTcpSocket *from, QTcpSocket *to);
    void finish_answer();
    void close_if_done();
    void reply(const QByteArray &status, const QByteArray &extra_headers = QByteArray());
    void fail(const QByteArray &status);
    void linger();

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
    bool m_authenticated = false;
    QString m_route_key;
    // Client bytes read but not yet handled, and how far they were searched
    // for the end of the head.
    QByteArray m_buffer;
    qsizetype m_scanned = 0;
    // What the upstream gets once it is connected.
    QByteArray m_forward;
    // The request was CONNECT.
    bool m_tunnel = false;
    bool m_head_request = false;
    // The upstream's answer head is read before anything is passed on.
    bool m_await_answer = false;
    QByteArray m_answer;
    qsizetype m_answer_scanned = 0;
    // Where a plain request's body and its answer's body end; nothing for a
    // tunnel, whose bytes are the client's own business.
    std::optional<HttpBodyEnd> m_request_body;
    std::optional<HttpBodyEnd> m_answer_body;
    bool m_client_ended = false;
    bool m_upstream_ended = false;
    QTimer m_deadline;
    QTimer m_timeout;
};
