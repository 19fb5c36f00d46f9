#include "DanteProxy.h"

#include "TinyProxy.h"

#include <QDir>
#include <QFile>
#include <QTest>

DanteProxy::DanteProxy(const QString &folder)
    : m_folder(folder)
{
}

DanteProxy::~DanteProxy()
{
    m_process.terminate();
    m_process.waitForFinished();
}

bool DanteProxy::start()
{
    if (!QFile::exists(QStringLiteral("/usr/sbin/danted"))) {
        qWarning("danted is missing: run scripts/bootstrap");
        return false;
    }
    m_port = LocalProxies::freePort();
    QFile conf(QDir(m_folder).filePath(QStringLiteral("sockd.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write(QStringLiteral("logoutput: %1\ninternal: 127.0.0.1 port = %2\nexternal: 127.0.0.1\n"
                              "socksmethod: none\nclientmethod: none\nuser.privileged: root\n"
                              "user.unprivileged: root\n"
                              "client pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n log: connect\n}\n"
                              "socks pass {\n from: 127.0.0.0/8 to: 0.0.0.0/0\n log: connect\n}\n")
                   .arg(QDir(m_folder).filePath(QStringLiteral("sockd.log")), QString::number(m_port))
                   .toUtf8());
    conf.close();
    m_process.setProcessEnvironment(LocalProxies::environment());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/sbin/danted"),
                    {QStringLiteral("-f"), conf.fileName(), QStringLiteral("-p"),
                     QDir(m_folder).filePath(QStringLiteral("sockd.pid"))});
    if (!m_process.waitForStarted())
        return false;
    const quint16 port = m_port;
    return QTest::qWaitFor([port] { return LocalProxies::listening(port); }, 10000);
}

QString DanteProxy::log() const
{
    QFile file(QDir(m_folder).filePath(QStringLiteral("sockd.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

int DanteProxy::connectionsTo(quint16 port) const
{
    const QString target = QStringLiteral(" 127.0.0.1.%1").arg(port);
    int count = 0;
    for (const QString &line : log().split(u'\n'))
        count += line.contains(QStringLiteral("tcp/connect [: ")) && line.trimmed().endsWith(target) ? 1 : 0;
    return count;
}
