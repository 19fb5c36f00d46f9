#include "compat/engine/PagePermissions.h"

#include <QPointer>
#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#endif

namespace compat {

PermissionRequest::PermissionRequest(const QUrl &origin, Kind kind, std::function<void(bool)> answer,
                                     std::function<bool()> forget)
    : m_origin(origin)
    , m_kind(kind)
    , m_answer(std::make_shared<std::function<void(bool)>>(std::move(answer)))
    , m_forget(std::move(forget))
{
}

bool PermissionRequest::forget() const
{
    return m_forget && m_forget();
}

void PermissionRequest::answer(bool granted) const
{
    if (!*m_answer)
        return;
    const std::function<void(bool)> once = std::exchange(*m_answer, {});
    once(granted);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
namespace {

PermissionRequest::Kind kind_of(QWebEnginePermission::PermissionType type)
{
    using Type = QWebEnginePermission::PermissionType;
    using Kind = PermissionRequest::Kind;
    switch (type) {
    case Type::Notifications:
        return Kind::Notifications;
    case Type::MediaVideoCapture:
        return Kind::Camera;
    case Type::MediaAudioCapture:
        return Kind::Microphone;
    case Type::MediaAudioVideoCapture:
        return Kind::CameraAndMicrophone;
    case Type::DesktopVideoCapture:
        return Kind::Screen;
    case Type::DesktopAudioVideoCapture:
        return Kind::ScreenWithAudio;
    default:
        return Kind::Other;
    }
}

} // namespace
#else
namespace {

PermissionRequest::Kind kind_of(QWebEnginePage::Feature feature)
{
    using Kind = PermissionRequest::Kind;
    switch (feature) {
    case QWebEnginePage::Notifications:
        return Kind::Notifications;
    case QWebEnginePage::MediaVideoCapture:
        return Kind::Camera;
    case QWebEnginePage::MediaAudioCapture:
        return Kind::Microphone;
    case QWebEnginePage::MediaAudioVideoCapture:
        return Kind::CameraAndMicrophone;
    case QWebEnginePage::DesktopVideoCapture:
        return Kind::Screen;
    case QWebEnginePage::DesktopAudioVideoCapture:
        return Kind::ScreenWithAudio;
    default:
        return Kind::Other;
    }
}

} // namespace
#endif

void PagePermissions::answer(QWebEnginePage *page, std::function<void(const PermissionRequest &)> decide)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                     [decide = std::move(decide)](QWebEnginePermission permission) {
                         decide(PermissionRequest(
                             permission.origin(), kind_of(permission.permissionType()),
                             [permission](bool granted) {
                                 if (!permission.isValid())
                                     return;
                                 if (granted)
                                     permission.grant();
                                 else
                                     permission.deny();
                             },
                             // The engine keeps a page's capture grants for as long as the page
                             // lives, reloads included, and lists them nowhere: only the answer
                             // itself can take one back.
                             [permission] {
                                 if (!permission.isValid())
                                     return false;
                                 permission.reset();
                                 return true;
                             }));
                     });
#else
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, decide = std::move(decide)](const QUrl &origin, QWebEnginePage::Feature feature) {
                         decide(PermissionRequest(
                             origin, kind_of(feature),
                             [page = QPointer<QWebEnginePage>(page), origin, feature](bool granted) {
                                 if (page)
                                     page->setFeaturePermission(origin, feature,
                                                                granted
                                                                    ? QWebEnginePage::PermissionGrantedByUser
                                                                    : QWebEnginePage::PermissionDeniedByUser);
                             }));
                     });
#endif
}

void PagePermissions::grantNotifications(QWebEnginePage *page, const QUrl &origin)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    page->profile()->queryPermission(origin, QWebEnginePermission::PermissionType::Notifications).grant();
#else
    page->setFeaturePermission(origin, QWebEnginePage::Notifications,
                               QWebEnginePage::PermissionGrantedByUser);
#endif
}

} // namespace compat
