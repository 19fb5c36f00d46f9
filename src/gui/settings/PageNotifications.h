#pragma once

// The Notifications page of the settings panel: desktop notifications on or
// off and what they reveal. It only stores; the notification service reads
// the keys for every notification, so a change counts from the next one.

#include <QWidget>

namespace Ui {
class PageNotifications;
}

class PageNotifications final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageNotifications)

public:
    explicit PageNotifications(QWidget *parent = nullptr);
    ~PageNotifications() override;

    Ui::PageNotifications *ui;

signals:
    // The sound hint's link: the sounds are chosen on the accounts' cards.
    void accounts_page_requested();
};
