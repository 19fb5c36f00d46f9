#pragma once

// A page's wish to share a screen or a window (a call's screen sharing),
// handed to the program to ask the user. From Qt 6.8 the engine leaves the
// choice to the program and keeps its request while the program asks; Qt
// 6.7's request ends with its signal (a picker would have to hold the
// engine), and before 6.7 the engine shares the primary screen on its own.

#include "compat/engine/DesktopMediaChoice.h"

#include <functional>

class QWebEnginePage;

namespace compat {

class DesktopMedia final
{
public:
    DesktopMedia() = delete;

    // Whether `connect` hands requests over on this Qt.
    static bool supported();
    // Every request of `page` goes to `handler`, which answers it at once or
    // later (the choice keeps the request). Without support it does nothing,
    // and the engine answers as it always has.
    static void connect(QWebEnginePage *page, std::function<void(DesktopMediaChoice)> handler);
};

} // namespace compat
