#include "compat/engine/DesktopMedia.h"

#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineDesktopMediaRequest>
#endif

namespace compat {

bool DesktopMedia::supported()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return true;
#else
    return false;
#endif
}

void DesktopMedia::connect(QWebEnginePage *page, std::function<void(DesktopMediaChoice)> handler)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (!page || !handler)
        return;
    QObject::connect(page, &QWebEnginePage::desktopMediaRequested, page,
                     [page, handler = std::move(handler)](const QWebEngineDesktopMediaRequest &request) {
                         // The names are final now: the engine fills both lists before it
                         // asks (on 6.8 and 6.11 alike), so the choice is made at once.
                         handler(DesktopMediaChoice(page, request));
                     });
#else
    Q_UNUSED(page);
    Q_UNUSED(handler);
#endif
}

} // namespace compat
