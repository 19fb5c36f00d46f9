/*
 * Joins two sources into the one resumed signal: the session events' woke, passed straight on, and
 * reachability changes, filtered by comparison with the last known state.
 */
#include "desktop/ResumeMonitor.h"

#include "core/Platform.h"
#include "desktop/SessionEvents.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcResume, "tavelo.resume", QtInfoMsg)

ResumeMonitor *ResumeMonitor::instance()
{
    // The application owns the monitor. The QPointer turns null when it is destroyed, so no
    // dangling pointer is returned.
    static QPointer<ResumeMonitor> monitor;
    if (!monitor)
        monitor = new ResumeMonitor();
    return monitor;
}

ResumeMonitor::ResumeMonitor()
    : QObject(QCoreApplication::instance())
{
    SessionEvents *session = SessionEvents::create(IS_WINDOWS, SessionEvents::Event::Wake, this);
    connect(session, &SessionEvents::woke, this, [this] { emit resumed(Reason::Wake); });

    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *network = QNetworkInformation::instance();
        // Read before connecting, so the first change is compared with the real state.
        m_reachability = network->reachability();
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                &ResumeMonitor::handle_reachability);
    } else {
        qCDebug(lcResume) << "No network information here: pages retry on their own.";
    }
}

void ResumeMonitor::handle_reachability(QNetworkInformation::Reachability reachability)
{
    const QNetworkInformation::Reachability before = m_reachability;
    m_reachability = reachability;
    // Disconnected to Online emits; Unknown to Online, or Online again, does not.
    if (reachability != QNetworkInformation::Reachability::Online || before == reachability
        || before == QNetworkInformation::Reachability::Unknown)
        return;
    qCInfo(lcResume) << "The network is back.";
    emit resumed(Reason::NetworkBack);
}
