#include "notifications/NotificationClicks.h"

#include <QCoreApplication>
#include <QPointer>

NotificationClicks *NotificationClicks::instance()
{
    static QPointer<NotificationClicks> clicks;
    if (!clicks)
        clicks = new NotificationClicks(QCoreApplication::instance());
    return clicks;
}
