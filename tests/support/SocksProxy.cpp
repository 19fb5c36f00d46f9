#include "SocksProxy.h"

#include "TinyProxy.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString PROGRAM = QStringLiteral("/usr/bin/microsocks");

} // namespace

SocksProxy::SocksProxy() = default;

SocksProxy::~SocksProxy()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool SocksProxy::start()
{
    if (!QFile::exists(PROGRAM)) {
        qWarning("microsocks is missing: run scripts/bootstrap");
        return false;
    }
    m_process.setProcessEnvironment(LocalProxies::environment());
    // It says "client[n] <address>: connected to <host>:<port>" for every
    // connection it opens, on either channel depending on its version.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    return LocalProxies::startOnFreePort(
        m_process,
        [this](quint16 port) {
            m_process.start(PROGRAM,
                            {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                             QString::number(port)});
        },
        &m_port);
}

QString SocksProxy::log() const
{
    // What it said up to now, also what the event loop has not read yet.
    auto &process = const_cast<QProcess &>(m_process);
    while (process.waitForReadyRead(0))
        m_log += process.readAll();
    m_log += process.readAll();
    return QString::fromUtf8(m_log);
}

int SocksProxy::connectionsTo(quint16 port) const
{
    // By the name it was asked for ("tavelo.test", resolved to loopback
    // through nss_wrapper) or by address: the port tells the site.
    const QRegularExpression connected(QStringLiteral(": connected to [^ ]+:%1$").arg(port));
    int count = 0;
    for (const QString &line : log().split(u'\n'))
        count += connected.match(line.trimmed()).hasMatch() ? 1 : 0;
    return count;
}
