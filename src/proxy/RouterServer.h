#pragma once

// The routing proxy's listening socket with its open connections, on the
// router's thread. Any local process can reach the port, so it admits
// connections within two caps (fewer for those that have not proven an
// account's secret yet, whose oldest go first) and closes a route's
// connections when the route changes or goes.

#include <QList>
#include <QTcpServer>
#include <memory>

class RouteTable;
class RouterConnection;

class RouterServer final : public QTcpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouterServer)

public:
    // Far above what the engine opens (a few dozen per account) and far
    // below the descriptors a process may hold.
    static constexpr int MAX_CONNECTIONS = 512;
    static constexpr int MAX_UNAUTHENTICATED = 64;
    // Connections the kernel holds for the router before it takes them in
    // (it caps this at its own limit, commonly 4096). With the toolkit's 50,
    // a local process that opens a few thousand at once fills the queue, the
    // kernel drops what comes next, an account's connection among them, and
    // that one waits for the retries of its handshake, seconds apart, while
    // the flood keeps the queue full.
    static constexpr int LISTEN_BACKLOG = 4096;

    explicit RouterServer(std::shared_ptr<const RouteTable> table);
    ~RouterServer() override;

    // Ends every open connection of the route `key`, so its account's next
    // connections take the route as it is now.
    void close_route(const QString &key);

private:
    void admit();
    // The oldest connection that has not authenticated, or null.
    RouterConnection *oldest_unauthenticated() const;

    std::shared_ptr<const RouteTable> m_table;
    // Oldest first.
    QList<RouterConnection *> m_connections;
};
