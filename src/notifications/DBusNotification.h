#pragma once

// One notification as sent to the freedesktop notification service: its
// texts, icon, hints and actions, and the web notification it stands for.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class QWebEngineNotification;

class DBusNotification final
{
public:
    enum class Urgency : uchar { LOW = 0, NORMAL = 1, CRITICAL = 2 };

    DBusNotification(const QString &title, const QString &body, const QString &icon, int timeout,
                     std::shared_ptr<QWebEngineNotification> web_notification);

    uint id = 0;
    QString title;
    QString body;
    QString icon;
    int timeout = -1;
    std::shared_ptr<QWebEngineNotification> web_notification;
    QVariantMap hints;
    // A picture made for this notification alone, gone once it is closed.
    QString icon_file;
    // Withdrawn before the service had given it an id.
    bool close_when_sent = false;

    void set_urgency(Urgency urgency);
    void set_category(const QString &category);
    void setIconPath(const QString &path);
    void add_action(const QString &key, const QString &label, std::function<void()> callback);
    // key, label, key, label, … in the order they were added.
    QStringList actions_list() const;
    void handle_action(const QString &key) const;
    // The service closed it, or will not show it: what was made for it goes.
    void handle_closed();
    // Both stand for web notifications of one conversation.
    bool matches(const DBusNotification &other) const;

private:
    struct Action
    {
        QString key;
        QString label;
        std::function<void()> callback;
    };
    QList<Action> m_actions;
};
