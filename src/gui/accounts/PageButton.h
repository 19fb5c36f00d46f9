#pragma once

// The square sidebar button of one account: its icon with the unread badge,
// padlock or crossed bell, a tooltip with name and count, and a bar on the
// left edge while its page is shown. The count, the label and whether the
// account sleeps are the account states'; the button follows them.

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
    bool isSelected = false;

    // The unread count on the badge.
    int count() const;
    bool asleep() const;
    void update_user_icon();
    void selected();
    void unselected();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString label() const;

    UserPtr _user;
};
