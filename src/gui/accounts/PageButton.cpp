#include "gui/accounts/PageButton.h"

#include "accounts/DoNotDisturb.h"
#include "config/SettingsManager.h"
#include "resources/PlainText.h"
#include "resources/UserIcon.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// A time of today as the time alone, an earlier one with its date; to the
// minute (some locales' short format still has seconds).
QString shortMoment(const QDateTime &moment)
{
    const QLocale locale;
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    if (moment.date() == QDate::currentDate())
        return locale.toString(moment.time(), time);
    return locale.toString(moment.date(), QLocale::ShortFormat) + u' ' + locale.toString(moment.time(), time);
}

} // namespace

const QString PageButton::STYLE_NORMAL = QStringLiteral(
    "QPushButton { background-color: transparent; border: none; border-radius: none; qproperty-flat: true;"
    " qproperty-iconSize: 25px; }");
const QString PageButton::STYLE_HOVER
    = QStringLiteral("QPushButton { background-color: rgba(225, 225, 225, 0.3); border-radius: 2px; height: "
                     "30px; border: none; }");
const QString PageButton::STYLE_SELECTED = QStringLiteral(
    "QPushButton { background-color: rgba(225, 225, 225, 0.3); border-radius: 2px; height: 30px;"
    " border-left: 3px solid #00BD95; }");

PageButton::PageButton(const UserPtr &user, int page_index_, QWidget *parent)
    : QPushButton(parent)
    , page_index(page_index_)
    , _user(user)
{
    setFlat(true);
    setMinimumSize(40, 40);
    setMaximumSize(40, 40);
    setStyleSheet(STYLE_NORMAL);
    // The look's qproperty only takes effect once the button is polished;
    // a button selected before it is first shown must have the size too.
    setIconSize(QSize(25, 25));
    update_user_icon();
}

void PageButton::setUser(const UserPtr &user)
{
    _user = user;
    update_user_icon();
}

void PageButton::update_notifications(int count)
{
    number_notifications = count;
    update_user_icon();
}

void PageButton::set_asleep(const QDateTime &since, const QDateTime &checked)
{
    if (since == _asleep_since && checked == _checked_at)
        return;
    _asleep_since = since;
    _checked_at = checked;
    update_user_icon();
}

void PageButton::update_user_icon()
{
    if (!_user)
        return;
    UserIcon::Type type = UserIcon::Type::Default;
    if (!_user->enable())
        type = UserIcon::Type::Disable;
    else if (DoNotDisturb::instance()->silenced(_user->id()))
        type = UserIcon::Type::Silence;
    setIcon(UserIcon::get_icon(_user->icon(), type, number_notifications, asleep()));

    // The account's name, or the label its notifications carry when it has none.
    const QString label = _user->name().isEmpty()
        ? QCoreApplication::translate("PageButton", "Account {}")
              .replace(QStringLiteral("{}"), QString::number(page_index))
        : _user->name();
    QString tip = label;
    if (number_notifications > 0)
        tip += QStringLiteral(" (%1)").arg(number_notifications);
    if (!_user->enable()) {
        const QString disabled = QCoreApplication::translate(
            "PageButton", "Account disabled - click to activate or right-click to manage");
        tip = tip.isEmpty() ? disabled : tip + u'\n' + disabled;
    }
    if (asleep()) {
        QString sleeping = QCoreApplication::translate("PageButton", "Asleep since {time} to save memory")
                               .replace(QStringLiteral("{time}"), shortMoment(_asleep_since));
        if (_checked_at.isValid())
            sleeping += u'\n'
                + QCoreApplication::translate("PageButton", "Unread messages checked at {time}")
                      .replace(QStringLiteral("{time}"), shortMoment(_checked_at));
        tip = tip.isEmpty() ? sleeping : tip + u'\n' + sleeping;
    }
    setToolTip(PlainText::for_rich_text_widget(tip));

    // What a screen reader says for the icon: whose account, and how much waits.
    QString spoken = label;
    if (number_notifications > 0)
        spoken = QCoreApplication::translate("PageButton", "{name}, {count} unread")
                     .replace(QStringLiteral("{count}"), QString::number(number_notifications))
                     .replace(QStringLiteral("{name}"), spoken);
    if (!_user->enable())
        spoken = QCoreApplication::translate("PageButton", "{name}, disabled")
                     .replace(QStringLiteral("{name}"), spoken);
    else if (asleep())
        spoken = QCoreApplication::translate("PageButton", "{name}, asleep")
                     .replace(QStringLiteral("{name}"), spoken);
    setAccessibleName(spoken);
}

void PageButton::selected()
{
    isSelected = true;
    setStyleSheet(STYLE_SELECTED);
}

void PageButton::unselected()
{
    isSelected = false;
    setStyleSheet(STYLE_NORMAL);
}

void PageButton::enterEvent(QEnterEvent *event)
{
    setStyleSheet(isSelected ? STYLE_SELECTED : STYLE_HOVER);
    QPushButton::enterEvent(event);
}

void PageButton::leaveEvent(QEvent *event)
{
    setStyleSheet(isSelected ? STYLE_SELECTED : STYLE_NORMAL);
    QPushButton::leaveEvent(event);
}
