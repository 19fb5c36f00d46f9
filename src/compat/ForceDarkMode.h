#pragma once

// Stand-in for the engine's ForceDarkMode web setting (Qt 6.7). It darkens a
// page by inverting its colours (pictures inverted back), per profile: the
// state and its document-creation script live on the profile, so one
// account's forced rendering never reaches another's. Drop it for
// QWebEngineSettings::ForceDarkMode when the platform has it.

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
