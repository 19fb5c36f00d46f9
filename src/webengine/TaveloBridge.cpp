/*
 * Passes the page's theme controller reports on to the view: when the controller is ready or the
 * client changes its theme, the program's theme is sent again; a failure goes to the page, if
 * there still is one.
 */
#include "webengine/TaveloBridge.h"

#include "webengine/PageController.h"
#include "webengine/WebView.h"

TaveloBridge::TaveloBridge(WebView *view)
    : QObject(view)
    , m_view(view)
{
    m_channel.registerObject(QStringLiteral("taveloBridge"), this);
}

void TaveloBridge::on_theme_controller_injection_success()
{
    m_view->reapply_theme();
}

void TaveloBridge::on_waweb_theme_changed(const QString &theme, bool followsSystem)
{
    Q_UNUSED(theme)
    Q_UNUSED(followsSystem)
    m_view->reapply_theme();
}

void TaveloBridge::on_theme_controller_failure(const QString &message)
{
    if (PageController *page = m_view->whatsapp_page) {
        page->on_apply_theme_result(false, message);
        page->fall_back_to_force_dark_mode();
    }
}
