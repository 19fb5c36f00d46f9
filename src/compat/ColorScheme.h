#pragma once

// Stand-in for Qt::ColorScheme and QStyleHints::colorScheme, which arrived in
// Qt 6.5. Same values and meaning; drop this file and use the toolkit's once
// the platform's Qt has them.

#include <QString>

namespace compat {

enum class ColorScheme { Unknown, Light, Dark };

// "light" or "dark"; Unknown counts as light, as the toolkit's own default.
QString colorSchemeName(ColorScheme scheme);

} // namespace compat
