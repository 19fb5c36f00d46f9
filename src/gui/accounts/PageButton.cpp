#include "gui/accounts/PageButton.h"

#include "accounts/AccountStates.h"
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
    connect(AccountStates::instance(), &AccountStates::changed, this,
            [this](const QString &account_id, AccountStates::What what) {
                if (_user && account_id == _user->id() && what != AccountStates::What::Screen)
                    update_user_icon();
            });
    update_user_icon();
}

void PageButton::setUser(const UserPtr &user)
{
    _user = user;
    update_user_icon();
}

int PageButton::count() const
{
    return _user ? AccountStates::instance()->count(_user->id()) : 0;
}

bool PageButton::asleep() const
{
    return _user && AccountStates::instance()->asleep_since(_user->id()).isValid();
}

QString PageButton::label() const
{
    // The record it was last handed: a rename reaches the button before
    // the account states may have heard of it.
    return AccountStates::label_of(_user, page_index);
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
    const int number_notifications = count();
    const AccountStates *states = AccountStates::instance();
    const QDateTime asleep_since = states->asleep_since(_user->id());
    const QDateTime checked_at = states->checked_at(_user->id());
    const MediaKinds media = states->media(_user->id());
    setIcon(
        UserIcon::get_icon(_user->icon(), type, number_notifications, asleep_since.isValid(), bool(media)));

    const QString name = label();
    QString tip = name;
    if (number_notifications > 0)
        tip += QStringLiteral(" (%1)").arg(number_notifications);
    if (!_user->enable()) {
        const QString disabled = QCoreApplication::translate(
            "PageButton", "Account disabled - click to activate or right-click to manage");
        tip = tip.isEmpty() ? disabled : tip + u'\n' + disabled;
    }
    if (asleep_since.isValid()) {
        QString sleeping = QCoreApplication::translate("PageButton", "Asleep since {time} to save memory")
                               .replace(QStringLiteral("{time}"), shortMoment(asleep_since));
        if (checked_at.isValid())
            sleeping += u'\n'
                + QCoreApplication::translate("PageButton", "Unread messages checked at {time}")
                      .replace(QStringLiteral("{time}"), shortMoment(checked_at));
        tip = tip.isEmpty() ? sleeping : tip + u'\n' + sleeping;
    }
    if (media) {
        const QString using_media = QCoreApplication::translate("PageButton", "Using the {}")
                                        .replace(QStringLiteral("{}"), MediaAnswers::describe(media));
        tip = tip.isEmpty() ? using_media : tip + u'\n' + using_media;
    }
    setToolTip(PlainText::for_rich_text_widget(tip));

    // What a screen reader says for the icon: whose account, and how much waits.
    QString spoken = name;
    if (number_notifications > 0)
        spoken = QCoreApplication::translate("PageButton", "{name}, {count} unread")
                     .replace(QStringLiteral("{count}"), QString::number(number_notifications))
                     .replace(QStringLiteral("{name}"), spoken);
    if (!_user->enable())
        spoken = QCoreApplication::translate("PageButton", "{name}, disabled")
                     .replace(QStringLiteral("{name}"), spoken);
    else if (asleep_since.isValid())
        spoken = QCoreApplication::translate("PageButton", "{name}, asleep")
                     .replace(QStringLiteral("{name}"), spoken);
    if (media)
        spoken = QCoreApplication::translate("PageButton", "{name}, using the {devices}")
                     .replace(QStringLiteral("{devices}"), MediaAnswers::describe(media))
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
