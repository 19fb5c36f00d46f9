#pragma once

// Hears the two moments after which pages that failed should try again at
// once instead of waiting for their own retry: the machine waking from
// suspend (the platform's session events) and the network coming back (the
// toolkit's network information turning to online). Where neither is
// available (no logind, no network backend) nothing is heard and the pages'
// own retries go on as before. One for the process: each page and the idle
// suspension listen to it themselves.

#include <QNetworkInformation>
#include <QObject>

class ResumeMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResumeMonitor)

public:
    enum class Reason { Wake, NetworkBack };
    Q_ENUM(Reason)

    static ResumeMonitor *instance();

public slots:
    // What the network backend reports; only a change to online counts.
    void handle_reachability(QNetworkInformation::Reachability reachability);

signals:
    void resumed(ResumeMonitor::Reason reason);

private:
    ResumeMonitor();

    // Unknown until the backend says: a first "online" is not a return.
    QNetworkInformation::Reachability m_reachability = QNetworkInformation::Reachability::Unknown;
};
