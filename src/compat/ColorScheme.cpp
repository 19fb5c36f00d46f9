#include "compat/ColorScheme.h"

namespace compat {

QString colorSchemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace compat
