#include "services/ProxyRouter.h"

#include "services/RouterConnection.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

ProxyRouter::ProxyRouter(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("ProxyRouter"));
}

ProxyRouter::~ProxyRouter()
{
    // Ending the thread deletes the server and its connections there (see
    // start); a call posted to it could be dropped when the application
    // object is already gone.
    m_thread.quit();
    m_thread.wait();
}

bool ProxyRouter::start(quint16 port, QString *error)
{
    if (running())
        return true;
    if (!m_server) {
        m_server = new QTcpServer;
        m_server->moveToThread(&m_thread);
        QTcpServer *server = m_server;
        // Emitted on the router's thread as it ends, while its event
        // dispatcher still exists.
        connect(&m_thread, &QThread::finished, [server] { delete server; });
        m_thread.start();
    }
    const std::shared_ptr<const RouteTable> table = m_table;
    QTcpServer *server = m_server;
    QString problem;
    quint16 listening = 0;
    // Binding a loopback port takes no time; waiting for it here keeps the
    // order simple: the engine is pointed at the router only once it listens.
    QMetaObject::invokeMethod(
        m_server,
        [server, port, table, &problem, &listening] {
            // Never through the application proxy, which will be the router.
            server->setProxy(QNetworkProxy::NoProxy);
            if (!server->listen(QHostAddress::LocalHost, port)) {
                problem = server->errorString();
                return;
            }
            listening = server->serverPort();
            QObject::connect(server, &QTcpServer::newConnection, server, [server, table] {
                while (QTcpSocket *client = server->nextPendingConnection())
                    new RouterConnection(client, table, server);
            });
        },
        Qt::BlockingQueuedConnection);
    m_port = listening;
    if (error)
        *error = problem;
    return running();
}
