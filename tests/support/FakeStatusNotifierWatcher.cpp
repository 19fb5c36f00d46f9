/*
 * Runs the tray as a child process and judges it by the bus: start() and stop() wait until its
 * name appears or goes. The child's standard output gathers in m_output, where items() finds the
 * registrations.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

const QString FakeStatusNotifierWatcher::SERVICE = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {

bool on_bus()
{
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(FakeStatusNotifierWatcher::SERVICE).value();
}

} // namespace

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    stop();
}

bool FakeStatusNotifierWatcher::start()
{
    // An earlier watcher must release the name first, or on_bus() could report the old owner as
    // the new one.
    stop();
    m_output.clear();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TAVELO_FAKE_TRAY), {});
    if (!m_process.waitForStarted())
        return false;
    return QTest::qWaitFor(on_bus, 5000);
}

void FakeStatusNotifierWatcher::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished(5000);
    if (!QTest::qWaitFor([] { return !on_bus(); }, 5000))
        qWarning("The fake tray kept its name on the bus.");
}

QStringList FakeStatusNotifierWatcher::items()
{
    // Reading drains the process, so the output is kept and each call returns the full list again.
    m_output += m_process.readAllStandardOutput();
    QStringList found;
    for (const QByteArray &line : m_output.split('\n')) {
        if (line.startsWith("item "))
            found << QString::fromUtf8(line.mid(5));
    }
    return found;
}
