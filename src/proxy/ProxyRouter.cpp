#include "proxy/ProxyRouter.h"

#include "proxy/RouterServer.h"

#include <QNetworkProxy>

void (*ProxyRouter::s_thread_setup)() = nullptr;

void ProxyRouter::set_thread_setup(void (*setup)())
{
    s_thread_setup = setup;
}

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
        m_server = new RouterServer(m_table);
        m_server->moveToThread(&m_thread);
        QTcpServer *server = m_server;
        // Emitted on the router's thread as it ends, while its event
        // dispatcher still exists.
        connect(
            &m_thread, &QThread::finished, server, [server] { delete server; }, Qt::DirectConnection);
        // On the new thread, before it serves anything.
        connect(&m_thread, &QThread::started, m_server, [] {
            if (s_thread_setup)
                s_thread_setup();
        });
        m_thread.start();
    }
    RouterServer *server = m_server;
    QString problem;
    quint16 listening = 0;
    // Binding a loopback port takes no time; waiting for it here keeps the
    // order simple: the engine is pointed at the router only once it listens.
    QMetaObject::invokeMethod(
        m_server,
        [server, port, &problem, &listening] {
            // Never through the application proxy, which will be the router.
            server->setProxy(QNetworkProxy::NoProxy);
            if (!server->listen(QHostAddress::LocalHost, port)) {
                problem = server->errorString();
                return;
            }
            listening = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    m_port = listening;
    if (error)
        *error = problem;
    return running();
}

void ProxyRouter::set_route(const QString &key, const QNetworkProxy &upstream)
{
    if (m_table->set_upstream(key, upstream))
        close_route(key);
}

void ProxyRouter::remove_route(const QString &key)
{
    if (m_table->remove(key))
        close_route(key);
}

void ProxyRouter::close_route(const QString &key)
{
    if (!running())
        return;
    RouterServer *server = m_server;
    QMetaObject::invokeMethod(m_server, [server, key] { server->close_route(key); });
}
