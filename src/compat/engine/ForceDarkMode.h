#pragma once

// The engine's forced dark rendering of a page, per profile, so one account's
// forced rendering never reaches another's. From Qt 6.7 on it is the
// engine's own ForceDarkMode setting on the profile's settings; before, a
// stand-in darkens the page by inverting its colours (pictures inverted
// back), with its state and document-creation script on the profile.

class QWebEnginePage;
class QWebEngineProfile;

namespace compat {

class ForceDarkMode final
{
public:
    ForceDarkMode() = delete;

    // Switches the forced rendering of `page`'s profile, effective at once on
    // `page` and on every later load of any page of that profile.
    static void setEnabled(QWebEnginePage *page, bool enabled);
    static bool isEnabled(const QWebEngineProfile *profile);
};

} // namespace compat
