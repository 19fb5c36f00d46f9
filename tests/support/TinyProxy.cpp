#include "TinyProxy.h"

#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace LocalProxies {

LoopbackServer *serveFakeClient(QObject *parent)
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("nss_wrapper"))) {
        qWarning("the test must run with nss_wrapper preloaded");
        return nullptr;
    }
    auto *server = new LoopbackServer(QStringLiteral(TAVELO_FIXTURES_DIR "/webclient"), parent);
    if (!server->start())
        return nullptr;
    qputenv("TAVELO_WEB_CLIENT_URL", clientAddress(server).toUtf8());
    return server;
}

QString clientAddress(const LoopbackServer *server)
{
    return QStringLiteral("http://%1:%2/").arg(QLatin1String(HOST), QString::number(server->port()));
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral("libnss_wrapper.so"));
    env.insert(QStringLiteral("NSS_WRAPPER_HOSTS"), QStringLiteral(TAVELO_FIXTURES_DIR "/proxy/hosts"));
    return env;
}

} // namespace LocalProxies

TinyProxy::TinyProxy(const QString &folder, const QString &user, const QString &password)
    : m_folder(folder)
    , m_user(user)
    , m_password(password)
{
}

TinyProxy::~TinyProxy()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool TinyProxy::start()
{
    if (!QFile::exists(QStringLiteral("/usr/bin/tinyproxy"))) {
        qWarning("tinyproxy is missing: run scripts/bootstrap");
        return false;
    }
    m_port = LocalProxies::freePort();
    const QString logFile = QDir(m_folder).filePath(QStringLiteral("tinyproxy.log"));
    QFile conf(QDir(m_folder).filePath(QStringLiteral("tinyproxy.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Info\n"
                              "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                   .arg(QString::number(m_port), logFile)
                   .toUtf8());
    if (!m_user.isEmpty())
        conf.write(QStringLiteral("BasicAuth %1 %2\n").arg(m_user, m_password).toUtf8());
    conf.close();
    m_process.setProcessEnvironment(LocalProxies::environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/tinyproxy"),
                    {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
    if (!m_process.waitForStarted())
        return false;
    const quint16 port = m_port;
    return QTest::qWaitFor([port] { return LocalProxies::listening(port); }, 10000);
}

QString TinyProxy::log() const
{
    QFile file(QDir(m_folder).filePath(QStringLiteral("tinyproxy.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

int TinyProxy::forwarded(const QString &prefix) const
{
    return int(log().count(QStringLiteral("GET ") + prefix));
}
