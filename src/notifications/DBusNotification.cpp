/*
 * Collects what one notification will say, then acts on what comes back for it. Hints and actions
 * are filled in before DBusConnection sends it, since sending reads both once; afterwards a
 * clicked key is looked up among the same actions, and a closing gives up the picture file.
 */
#include "notifications/DBusNotification.h"

#include "notifications/IconRenderer.h"

#include <QWebEngineNotification>
#include <utility>

DBusNotification::DBusNotification(const QString &title_, const QString &body_, const QString &icon_,
                                   int timeout_, std::shared_ptr<QWebEngineNotification> web_notification_)
    : title(title_)
    , body(body_)
    , icon(icon_)
    , timeout(timeout_)
    , web_notification(std::move(web_notification_))
{
}

void DBusNotification::set_urgency(Urgency urgency)
{
    // Notification daemons read the urgency as a byte; an integer is ignored by some.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgency)));
}

void DBusNotification::set_category(const QString &category)
{
    hints.insert(QStringLiteral("category"), category);
}

void DBusNotification::setIconPath(const QString &path)
{
    hints.insert(QStringLiteral("image-path"), path);
}

void DBusNotification::add_action(const QString &key, const QString &label, std::function<void()> callback)
{
    m_actions.append({key, label, std::move(callback)});
}

QStringList DBusNotification::actions_list() const
{
    QStringList list;
    // An action with key "default" and an empty label becomes two entries, "default" and "", so
    // the pairs stay aligned.
    for (const Action &action : m_actions)
        list << action.key << action.label;
    return list;
}

void DBusNotification::handle_action(const QString &key) const
{
    for (const Action &action : m_actions) {
        if (action.key == key) {
            // Calling an empty std::function throws, so an action without a callback is ignored.
            if (action.callback)
                action.callback();
            return;
        }
    }
}

void DBusNotification::handle_closed()
{
    // The path is cleared before the file goes, so a second closing passes an empty path and
    // removes nothing.
    IconRenderer::remove_icon(std::exchange(icon_file, QString()));
}

bool DBusNotification::matches(const DBusNotification &other) const
{
    return web_notification && other.web_notification
        && web_notification->matches(other.web_notification.get());
}
