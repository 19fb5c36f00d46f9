#pragma once

// What every way of showing a web notification on the desktop offers: the
// freedesktop notification service, the desktop portal inside Flatpak, and
// the tray's balloons on Windows.

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QWebEngineNotification;

// The account a notification comes from, as far as showing it and its click
// go. `alive` is an object that lives as long as the account's page: a click
// that comes after the page went away raises the window alone.
struct NotificationOrigin
{
    QString account_id;
    int page_index = 0;
    QString label;
    QPointer<QObject> alive;
    // The client rings for a call: shown as urgent, kept until answered or
    // withdrawn.
    bool incoming_call = false;
};

class NotificationBackend
{
public:
    virtual ~NotificationBackend() = default;

    virtual bool available() const { return true; }
    // Shows `notification` of `origin` with the title and text the user's
    // options left; the backend keeps the notification for as long as it
    // may be clicked or withdrawn.
    virtual void notify(const NotificationOrigin &origin,
                        std::shared_ptr<QWebEngineNotification> notification, const QString &title,
                        const QString &message)
        = 0;
};
