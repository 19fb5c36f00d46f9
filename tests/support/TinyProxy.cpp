/*
 * Runs an HTTP proxy as a child process and holds the start-up code for local proxies in general.
 * A start picks a free port, launches the program on it, and then looks in /proc to see that this
 * very child owns the listening socket; otherwise it kills the child and tries another port. The
 * proxy and the test both find the fake host name through nss_wrapper, which has to be preloaded
 * when a process starts.
 */
#include "TinyProxy.h"

#include "LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTest>
#include <unistd.h>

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
    // Must come before the program reads its client address.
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
    // The probe closes when it goes out of scope, so the port is free again but not reserved.
    return probe.serverPort();
}

namespace {

// Whether the process `pid` itself holds the socket listening on 127.0.0.1
// at `port`: the socket's inode from the kernel's table, among the process's
// descriptors.
bool listensOn(qint64 pid, quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QSet<QByteArray> sockets;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The size check also skips the empty piece after the last newline.
        if (fields.size() > 9 && fields.at(1) == local && fields.at(3) == "0A")
            sockets << "socket:[" + fields.at(9) + ']';
    }
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(pid);
    // Socket descriptors are links whose targets do not exist as files; QDir lists such links only
    // with QDir::System.
    for (const QString &name : QDir(descriptors).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(descriptors + u'/' + name);
        // readlink() adds no terminating zero, so the length it returns bounds the comparison with
        // names such as "socket:[12345]".
        const ssize_t length = ::readlink(path.constData(), target, sizeof target - 1);
        if (length > 0 && sockets.contains(QByteArray(target, int(length))))
            return true;
    }
    return false;
}

} // namespace

bool startOnFreePort(QProcess &process, const std::function<void(quint16)> &launch, quint16 *port)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        *port = freePort();
        launch(*port);
        // A program that cannot be started ends the attempts at once; another port would not help.
        // This is also the way out when `launch` returns without starting anything.
        if (!process.waitForStarted())
            return false;
        const quint16 chosen = *port;
        const qint64 pid = process.processId();
        // The wait also ends when the process exits, for instance because the port was taken, so a
        // lost race does not cost the full ten seconds. The state is checked again afterwards to
        // tell the two endings apart.
        if (QTest::qWaitFor([&] { return process.state() != QProcess::Running || listensOn(pid, chosen); },
                            10000)
            && process.state() == QProcess::Running)
            return true;
        // A QProcess cannot be started again while it still runs, so it has to be gone before the
        // next attempt.
        process.kill();
        process.waitForFinished();
    }
    return false;
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited LD_PRELOAD rather than adding to it.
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
    const QString logFile = QDir(m_folder).filePath(QStringLiteral("tinyproxy.log"));
    const QString confFile = QDir(m_folder).filePath(QStringLiteral("tinyproxy.conf"));
    m_process.setProcessEnvironment(LocalProxies::environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    return LocalProxies::startOnFreePort(
        m_process,
        [&](quint16 port) {
            // Runs once for each attempt: opening for writing empties the file, so the new port
            // replaces the old one.
            QFile conf(confFile);
            if (!conf.open(QIODevice::WriteOnly))
                return;
            conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Info\n"
                                      "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n")
                           .arg(QString::number(port), logFile)
                           .toUtf8());
            if (!m_user.isEmpty())
                conf.write(QStringLiteral("BasicAuth %1 %2\n").arg(m_user, m_password).toUtf8());
            // Closing flushes the text to disk before the proxy reads it.
            conf.close();
            m_process.start(QStringLiteral("/usr/bin/tinyproxy"),
                            {QStringLiteral("-d"), QStringLiteral("-c"), confFile});
        },
        &m_port);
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
