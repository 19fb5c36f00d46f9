#include "compat/engine/ForceDarkMode.h"

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QtGlobal>

namespace compat {

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)

void ForceDarkMode::setEnabled(QWebEnginePage *page, bool enabled)
{
    if (!page || !page->profile())
        return;
    // The page's own settings fall back to its profile's, and the engine
    // applies a change to the pages already shown.
    page->profile()->settings()->setAttribute(QWebEngineSettings::ForceDarkMode, enabled);
}

bool ForceDarkMode::isEnabled(const QWebEngineProfile *profile)
{
    return profile && profile->settings()->testAttribute(QWebEngineSettings::ForceDarkMode);
}

#else

namespace {

const char *const kProperty = "taveloForceDarkMode";
const QString kScriptName = QStringLiteral("tavelo_force_dark_mode");

// Adds or removes the style element; the element id marks it as ours.
QString toggleScript(bool enabled)
{
    return QStringLiteral(R"js((function (enabled) {
    var id = "tavelo-force-dark-mode";
    function apply() {
        var root = document.documentElement;
        if (!root)
            return false;
        var style = document.getElementById(id);
        if (!enabled) {
            if (style)
                style.remove();
            return true;
        }
        if (!style) {
            style = document.createElement("style");
            style.id = id;
            style.textContent = "html { filter: invert(0.92) hue-rotate(180deg) !important; background: #fff; }"
                + " img, video, picture, canvas, svg image, [style*='background-image'] { filter: invert(1) hue-rotate(180deg) !important; }";
            (document.head || root).appendChild(style);
        }
        return true;
    }
    if (!apply())
        document.addEventListener("readystatechange", apply, { once: true });
})(%1);)js")
        .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

void ForceDarkMode::setEnabled(QWebEnginePage *page, bool enabled)
{
    if (!page || !page->profile())
        return;
    QWebEngineProfile *profile = page->profile();
    profile->setProperty(kProperty, enabled);

    QWebEngineScriptCollection *scripts = profile->scripts();
    for (const QWebEngineScript &old : scripts->find(kScriptName))
        scripts->remove(old);
    if (enabled) {
        QWebEngineScript script;
        script.setName(kScriptName);
        script.setSourceCode(toggleScript(true));
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(true);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        scripts->insert(script);
    }
    page->runJavaScript(toggleScript(enabled), QWebEngineScript::ApplicationWorld);
}

bool ForceDarkMode::isEnabled(const QWebEngineProfile *profile)
{
    return profile && profile->property(kProperty).toBool();
}

#endif

} // namespace compat
