#include "proxy/RouterServer.h"

#include "proxy/RouteTable.h"
#include "proxy/RouterConnection.h"

#include <QTcpSocket>
#include <algorithm>
#include <utility>

RouterServer::RouterServer(std::shared_ptr<const RouteTable> table)
    : m_table(std::move(table))
{
    setListenBacklogSize(LISTEN_BACKLOG);
    connect(this, &QTcpServer::newConnection, this, &RouterServer::admit);
}

RouterServer::~RouterServer()
{
    // The connections are children and go with the server; none may report
    // its end into a list that is going too.
    for (RouterConnection *connection : std::as_const(m_connections))
        connection->disconnect(this);
}

void RouterServer::admit()
{
    while (QTcpSocket *client = nextPendingConnection()) {
        const auto unauthenticated
            = std::count_if(m_connections.cbegin(), m_connections.cend(),
                            [](const RouterConnection *c) { return !c->authenticated(); });
        if (unauthenticated >= MAX_UNAUTHENTICATED || m_connections.size() >= MAX_CONNECTIONS) {
            RouterConnection *oldest = oldest_unauthenticated();
            if (!oldest) {
                // Every slot holds an account's connection: the newcomer waits
                // for none of them.
                client->abort();
                client->deleteLater();
                continue;
            }
            // Gone from the count at once, not when its deletion comes round.
            m_connections.removeOne(oldest);
            oldest->close();
        }
        auto *connection = new RouterConnection(client, m_table, this);
        m_connections.append(connection);
        connect(connection, &QObject::destroyed, this,
                [this, connection] { m_connections.removeOne(connection); });
        connection->start();
    }
}

RouterConnection *RouterServer::oldest_unauthenticated() const
{
    for (RouterConnection *connection : m_connections) {
        if (!connection->authenticated())
            return connection;
    }
    return nullptr;
}

void RouterServer::close_route(const QString &key)
{
    for (RouterConnection *connection : std::as_const(m_connections)) {
        if (connection->authenticated() && connection->route_key() == key)
            connection->close();
    }
}
