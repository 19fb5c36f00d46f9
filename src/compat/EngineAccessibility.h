#pragma once

// The web engine told once more, after it has started, that an assistive
// technology is present. From Qt 6.11 on (seen with 6.11.2) the engine loses
// the announcement it gets while it starts when the desktop's accessibility
// is already on: a screen reader then reads the window but none of the
// pages, until accessibility is switched off and on again. Earlier versions
// keep the first announcement, and a second one changes nothing there.

namespace compat {

class EngineAccessibility final
{
public:
    EngineAccessibility() = delete;

    // Call once a profile and its page exist; the first call announces
    // accessibility again on the next turn of the event loop, if it is on,
    // and later calls do nothing. An accessibility switched on after this
    // reaches the engine the usual way.
    static void engineStarted();
};

} // namespace compat
