#include "compat/EngineAccessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTimer>

namespace compat {

void EngineAccessibility::engineStarted()
{
#if QT_CONFIG(accessibility)
    static bool announced = false;
    if (announced || !QCoreApplication::instance())
        return;
    announced = true;
    // Queued: the engine finishes starting inside the call that made the
    // first page.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (QAccessible::isActive())
            QAccessible::setActive(true);
    });
#endif
}

} // namespace compat
