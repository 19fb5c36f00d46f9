#pragma once

// The page's permission requests (notifications, camera, microphone, ...)
// answered by one policy on every Qt: the permission object of Qt 6.8 where
// it exists, the feature signal and setter before it.

#include <QUrl>
#include <functional>

class QWebEnginePage;

namespace compat {

class PagePermissions final
{
public:
    PagePermissions() = delete;

    // Every request of `page` is granted when `allowed` says so for the
    // requesting origin, and denied otherwise.
    static void answer(QWebEnginePage *page, std::function<bool(const QUrl &origin)> allowed);
    // Notifications for `origin` granted before the page asks.
    static void grantNotifications(QWebEnginePage *page, const QUrl &origin);
};

} // namespace compat
