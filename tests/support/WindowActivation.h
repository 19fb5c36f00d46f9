#pragma once

class QWidget;

// Makes a shown window the active one, as a click of the user's would, and
// says whether it became active.
// The offscreen platform never reports a hidden window as deactivated, so a
// window shown again is still the toolkit's focus window and a plain request
// to activate it changes nothing; a short-lived window in between makes the
// request a real change.
[[nodiscard]] bool activateShownWindow(QWidget *window);
