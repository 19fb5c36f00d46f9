#include "webengine/AccountProfile.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"
#include "core/Console.h"
#include "core/Constants.h"
#include "debug/engine/CrashDumpHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <stdexcept>

// The Chrome and Edge entries name the engine's own version: a client that
// reads an identification older or newer than the features it finds takes
// the browser for an unsupported one.
const QList<QPair<QString, QString>> AccountProfile::USER_AGENTS = {
    {QStringLiteral("Default"), USER_AGENT},
    {QStringLiteral("Windows Chrome"),
     AccountProfile::chrome_identification(QStringLiteral("Windows NT 10.0; Win64; x64"))},
    {QStringLiteral("Windows Firefox"),
     QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0")},
    {QStringLiteral("Windows Edge"),
     AccountProfile::chrome_identification(QStringLiteral("Windows NT 10.0; Win64; x64"),
                                           QStringLiteral("Edg"))},
    {QStringLiteral("Mac Safari"),
     QStringLiteral(
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
         "Version/17.2.1 Safari/605.1.15")},
    {QStringLiteral("Mac Chrome"),
     AccountProfile::chrome_identification(QStringLiteral("Macintosh; Intel Mac OS X 10_15_7"))},
    {QStringLiteral("Linux Firefox"),
     QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0")},
    {QStringLiteral("Linux Chrome"),
     AccountProfile::chrome_identification(QStringLiteral("X11; Linux x86_64"))},
};

const QStringList AccountProfile::QWEBENGINE_CACHE_TYPES = {
    QStringLiteral("MemoryHttpCache"),
    QStringLiteral("DiskHttpCache"),
    QStringLiteral("NoCache"),
};

int AccountProfile::chromium_major_version()
{
    return QString::fromLatin1(qWebEngineChromiumVersion()).section(u'.', 0, 0).toInt();
}

QString AccountProfile::chrome_identification(const QString &platform, const QString &suffix)
{
    const QString version = QString::number(chromium_major_version()) + QStringLiteral(".0.0.0");
    QString text = QStringLiteral("Mozilla/5.0 (") + platform
        + QStringLiteral(") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/") + version
        + QStringLiteral(" Safari/537.36");
    if (!suffix.isEmpty())
        text += u' ' + suffix + u'/' + version;
    return text;
}

QString AccountProfile::user_agent_for(const QString &name)
{
    for (const auto &[known, text] : USER_AGENTS) {
        if (known == name)
            return text;
    }
    return USER_AGENT;
}

QPair<QString, QString> AccountProfile::profile_paths(const QString &id)
{
    // Where the engine keeps a named profile (cache, then storage); also for
    // an account whose profile was never made in this run.
    const auto location = [&id](QStandardPaths::StandardLocation standard) -> QString {
        QString base = QStandardPaths::writableLocation(standard);
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.") + QCoreApplication::applicationName();
        return base + QStringLiteral("/QtWebEngine/") + id;
    };
    return {location(QStandardPaths::CacheLocation), location(QStandardPaths::AppDataLocation)};
}

QWebEngineProfile *AccountProfile::create(const QString &account_id, QObject *owner)
{
    auto *profile = new QWebEngineProfile(account_id, owner);
    profile->setHttpUserAgent(user_agent_for(
        SettingsManager::get(SettingsKeys::account_user_agent(account_id), QStringLiteral("Default"))
            .toString()));

    // Off: cookies live as long as the run; sign-ins that rely on them do
    // not survive a restart (the page's tooltip says so).
    profile->setPersistentCookiesPolicy(
        SettingsManager::get(SettingsKeys::PERFORMANCE_PERSISTENT_COOKIES, true).toBool()
            ? QWebEngineProfile::AllowPersistentCookies
            : QWebEngineProfile::NoPersistentCookies);
    if (SettingsManager::get(SettingsKeys::WEB_DISABLE_ANIMATIONS, false).toBool())
        insert_still_pages(profile);

    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled,
                           SettingsManager::get(SettingsKeys::WEB_SCROLL_ANIMATOR, false).toBool());
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // A call may share the screen: what is shared is asked each time.
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);

    profile->setHttpCacheMaximumSize(1048576
                                     * SettingsManager::getInt(SettingsKeys::PERFORMANCE_CACHE_SIZE_MAX, 0));
    // A name outside the table leaves the engine's own kind.
    static const QList<QWebEngineProfile::HttpCacheType> CACHE_KINDS
        = {QWebEngineProfile::MemoryHttpCache, QWebEngineProfile::DiskHttpCache, QWebEngineProfile::NoCache};
    const qsizetype kind = QWEBENGINE_CACHE_TYPES.indexOf(
        SettingsManager::get(SettingsKeys::PERFORMANCE_CACHE_TYPE, QStringLiteral("DiskHttpCache"))
            .toString());
    if (kind >= 0)
        profile->setHttpCacheType(CACHE_KINDS.at(kind));

    CrashDumpHandler::crash_handler().register_profile(profile);

    if (webrtc_shield())
        insert_webrtc_shield(profile);
    return profile;
}

bool AccountProfile::webrtc_shield()
{
    return SettingsManager::get(SettingsKeys::PRIVACY_WEBRTC_SHIELD, false).toBool();
}

void AccountProfile::set_webrtc_shield(bool on)
{
    SettingsManager::set(SettingsKeys::PRIVACY_WEBRTC_SHIELD, on);
}

bool AccountProfile::webrtc_shield_in_calls()
{
    return SettingsManager::get(SettingsKeys::PRIVACY_WEBRTC_SHIELD_CALLS, true).toBool();
}

void AccountProfile::set_webrtc_shield_in_calls(bool on)
{
    SettingsManager::set(SettingsKeys::PRIVACY_WEBRTC_SHIELD_CALLS, on);
}

void AccountProfile::insert_webrtc_shield(QWebEngineProfile *profile)
{
    QFile file(APP_PATH() + QStringLiteral("/webengine/webrtc_shield.js"));
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
        QWebEngineScript script;
        script.setName(QStringLiteral("webrtc_shield"));
        script.setSourceCode(
            QString::fromUtf8(file.readAll())
                .replace(QStringLiteral("{keep_in_calls}"),
                         webrtc_shield_in_calls() ? QStringLiteral("true") : QStringLiteral("false")));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(true);
        script.setWorldId(QWebEngineScript::MainWorld);
        profile->scripts()->insert(script);
    } catch (const std::exception &error) {
        Console::printLine(
            QStringLiteral("Error injecting WebRTC shield: %1").arg(QString::fromStdString(error.what())));
    }
}

void AccountProfile::insert_still_pages(QWebEngineProfile *profile)
{
    // Durations of zero rather than no animation at all: the page's own code
    // still gets the end events it may wait for. The engine's reduced-motion
    // preference (a start flag) tells the client's scripts too.
    QWebEngineScript script;
    script.setName(QStringLiteral("tavelo-still-pages"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"((function () {
    var rule = '*, *::before, *::after { animation-duration: 0s !important; animation-delay: 0s !important;'
        + ' transition-duration: 0s !important; transition-delay: 0s !important;'
        + ' scroll-behavior: auto !important; }';
    function add() {
        var style = document.createElement('style');
        style.id = 'tavelo-still-pages';
        style.textContent = rule;
        (document.head || document.documentElement).appendChild(style);
    }
    if (document.documentElement)
        add();
    else
        document.addEventListener('readystatechange', add, {once: true});
})();)"));
    profile->scripts()->insert(script);
}
