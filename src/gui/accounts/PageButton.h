#pragma once

// The square sidebar button of one account: its icon with the unread badge,
// padlock or crossed bell, a tooltip with name and count, and a bar on the
// left edge while its page is shown.

#include "models/User.h"

#include <QDateTime>
#include <QPushButton>

class PageButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageButton)

public:
    static const QString STYLE_NORMAL;
    static const QString STYLE_HOVER;
    static const QString STYLE_SELECTED;

    PageButton(const UserPtr &user, int page_index, QWidget *parent = nullptr);

    UserPtr user() const { return _user; }
    void setUser(const UserPtr &user);

    int page_index;
    int number_notifications = 0;
    bool isSelected = false;

    void update_notifications(int number_notifications);
    // Asleep since `since` (invalid: awake), its count last checked at
    // `checked` (invalid: not since it fell asleep).
    void set_asleep(const QDateTime &since, const QDateTime &checked);
    bool asleep() const { return _asleep_since.isValid(); }
    void update_user_icon();
    void selected();
    void unselected();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    UserPtr _user;
    QDateTime _asleep_since;
    QDateTime _checked_at;
};
