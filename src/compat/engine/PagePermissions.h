#pragma once

// The page's permission requests (notifications, camera, microphone, the
// screen, ...) in one form on every Qt: the permission object of Qt 6.8
// where it exists, the feature signal and setter before it. A request can be
// answered later, once the user has been asked.

#include <QUrl>
#include <functional>
#include <memory>

class QWebEnginePage;

namespace compat {

class PermissionRequest final
{
public:
    enum class Kind {
        Notifications,
        Camera,
        Microphone,
        CameraAndMicrophone,
        Screen,
        ScreenWithAudio,
        Other
    };

    PermissionRequest(const QUrl &origin, Kind kind, std::function<void(bool)> answer,
                      std::function<bool()> forget = {});

    QUrl origin() const { return m_origin; }
    Kind kind() const { return m_kind; }
    // The first answer counts; the page may have gone meanwhile.
    void grant() const { answer(true); }
    void deny() const { answer(false); }
    // Takes a given answer back where the engine keeps it (Qt 6.8 on): the
    // page's next request is asked again. False when there is nothing to
    // take back (or the page is gone).
    bool forget() const;

private:
    void answer(bool granted) const;

    QUrl m_origin;
    Kind m_kind;
    std::shared_ptr<std::function<void(bool)>> m_answer;
    std::function<bool()> m_forget;
};

class PagePermissions final
{
public:
    PagePermissions() = delete;

    // Every request of `page` goes to `decide`, which answers it now or later.
    static void answer(QWebEnginePage *page, std::function<void(const PermissionRequest &)> decide);
    // Notifications for `origin` granted before the page asks.
    static void grantNotifications(QWebEnginePage *page, const QUrl &origin);
};

} // namespace compat
