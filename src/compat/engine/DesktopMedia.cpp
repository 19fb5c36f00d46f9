#include "compat/engine/DesktopMedia.h"

#include <QtGlobal>

namespace compat {

bool DesktopMedia::supported()
{
    return QT_VERSION >= QT_VERSION_CHECK(6, 7, 0);
}

} // namespace compat
