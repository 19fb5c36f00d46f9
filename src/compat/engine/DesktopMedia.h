#pragma once

// From Qt 6.7 the engine lets the program choose which screen or window a
// page shares; before, it shares the whole screen once allowed.

namespace compat {

class DesktopMedia final
{
public:
    DesktopMedia() = delete;
    static bool supported();
};

} // namespace compat
