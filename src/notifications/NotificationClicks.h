#pragma once

// A click on a delivered notification, announced for whichever window is
// shown: the notification layer does not know the window.

#include <QObject>

class NotificationClicks final : public QObject
{
    Q_OBJECT

public:
    static NotificationClicks *instance();

signals:
    // The account's page index, or 0 when its page went away since.
    void account_clicked(int page_index);

private:
    using QObject::QObject;
};
