#include "compat/engine/PagePermissions.h"

#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#include <QWebEngineProfile>
#endif

namespace compat {

void PagePermissions::answer(QWebEnginePage *page, std::function<bool(const QUrl &origin)> allowed)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                     [allowed = std::move(allowed)](QWebEnginePermission permission) {
                         if (allowed(permission.origin()))
                             permission.grant();
                         else
                             permission.deny();
                     });
#else
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [page, allowed = std::move(allowed)](const QUrl &origin, QWebEnginePage::Feature feature) {
            page->setFeaturePermission(origin, feature,
                                       allowed(origin) ? QWebEnginePage::PermissionGrantedByUser
                                                       : QWebEnginePage::PermissionDeniedByUser);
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
