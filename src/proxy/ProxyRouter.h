#pragma once

// The routing proxy: a small HTTP proxy on 127.0.0.1 that every account's web
// engine uses for the whole run. The engine keeps proxy credentials per
// profile, so each account answers the router's challenge with its own user
// name and secret, and the router sends that account's connections where its
// own configuration says. Connections are served on a thread of their own.

#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

#include "proxy/RouteTable.h"

class RouterServer;

class ProxyRouter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProxyRouter)

public:
    // The realm of the router's challenge, which tells it from an upstream's.
    static constexpr auto REALM = "Tavelo";

    explicit ProxyRouter(QObject *parent = nullptr);
    ~ProxyRouter() override;

    // Listens on 127.0.0.1 (`port`, or a free one when 0). False, with
    // `error` saying why, when it cannot.
    bool start(quint16 port = 0, QString *error = nullptr);
    bool running() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    RouteTable &table() { return *m_table; }
    // The thread the connections are served on.
    QThread *worker_thread() { return &m_thread; }
    // Runs first on every router's thread: start-up hands in what each
    // thread of the program needs (a stack for the fatal-signal handler).
    static void set_thread_setup(void (*setup)());
    // Sets where the route's connections go; open ones of a changed route
    // are closed, so the engine reconnects the new way at once.
    void set_route(const QString &key, const QNetworkProxy &upstream);
    // The route goes with its secret and its open connections.
    void remove_route(const QString &key);

private:
    void close_route(const QString &key);

    static void (*s_thread_setup)();

    std::shared_ptr<RouteTable> m_table = std::make_shared<RouteTable>();
    QThread m_thread;
    RouterServer *m_server = nullptr;
    quint16 m_port = 0;
};
