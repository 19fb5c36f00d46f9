#pragma once

// What every way of showing a web notification on the desktop offers: the
// freedesktop notification service, the desktop portal inside Flatpak, and
// the tray's balloons on Windows.

#include <QString>
#include <memory>

class QWebEngineNotification;
class WebView;

class NotificationBackend
{
public:
    virtual ~NotificationBackend() = default;

    virtual bool available() const { return true; }
    // Shows `notification` of `page` with the title and text the user's
    // options left; the backend keeps the notification for as long as it
    // may be clicked or withdrawn.
    virtual void notify(WebView *page, std::shared_ptr<QWebEngineNotification> notification,
                        const QString &title, const QString &message)
        = 0;
};
