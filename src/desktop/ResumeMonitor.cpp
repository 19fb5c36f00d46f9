#include "desktop/ResumeMonitor.h"

#include "desktop/ScreenLockMonitor.h"

#include <QDBusConnection>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcResume, "tavelo.resume", QtInfoMsg)

namespace {
const QString LOGIN_PATH = QStringLiteral("/org/freedesktop/login1");
const QString MANAGER_INTERFACE = QStringLiteral("org.freedesktop.login1.Manager");
const QString PREPARE_FOR_SLEEP = QStringLiteral("PrepareForSleep");
} // namespace

ResumeMonitor::ResumeMonitor(QObject *parent)
    : QObject(parent)
{
    QDBusConnection system = QDBusConnection::systemBus();
    // The sender is named: no other program on the bus passes for logind.
    if (system.isConnected())
        system.connect(ScreenLockMonitor::LOGIN_SERVICE, LOGIN_PATH, MANAGER_INTERFACE, PREPARE_FOR_SLEEP,
                       this, SLOT(handle_prepare_for_sleep(bool)));

    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *network = QNetworkInformation::instance();
        m_reachability = network->reachability();
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                &ResumeMonitor::handle_reachability);
    } else {
        qCDebug(lcResume) << "No network information here: pages retry on their own.";
    }
}

ResumeMonitor::~ResumeMonitor()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected())
        system.disconnect(ScreenLockMonitor::LOGIN_SERVICE, LOGIN_PATH, MANAGER_INTERFACE, PREPARE_FOR_SLEEP,
                          this, SLOT(handle_prepare_for_sleep(bool)));
}

void ResumeMonitor::handle_prepare_for_sleep(bool going_to_sleep)
{
    if (going_to_sleep)
        return;
    qCInfo(lcResume) << "The machine woke up.";
    emit resumed(Reason::Wake);
}

void ResumeMonitor::handle_reachability(QNetworkInformation::Reachability reachability)
{
    const QNetworkInformation::Reachability before = m_reachability;
    m_reachability = reachability;
    if (reachability != QNetworkInformation::Reachability::Online || before == reachability
        || before == QNetworkInformation::Reachability::Unknown)
        return;
    qCInfo(lcResume) << "The network is back.";
    emit resumed(Reason::NetworkBack);
}
