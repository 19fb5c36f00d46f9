#pragma once

// An account's web profile as the settings make it: named after the account
// (which names its storage and cache folders), with the browser
// identification chosen for it, the cookie policy, the HTTP cache, the scroll
// and animation choices and the WebRTC shield. What the page does with it
// (downloads, notifications, spell checking) stays with the account's view.

#include "core/Platform.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QObject;
class QWebEngineProfile;

class AccountProfile final
{
public:
    AccountProfile() = delete;

    // Name offered to the user, and the browser identification it stands for.
    static const QList<QPair<QString, QString>> USER_AGENTS;
    // The settings' names of the engine's HTTP cache kinds.
    static const QStringList QWEBENGINE_CACHE_TYPES;

    // The major version of the engine's own Chromium (102 on Qt 6.4).
    static int chromium_major_version();
    // What a Chrome of that version sends on `platform` ("X11; Linux x86_64"),
    // its version reduced to the major number as Chrome itself does, with
    // `suffix` after it: the client sees one browser, whether it reads this,
    // the client hints or the features the engine has.
    static QString chrome_identification(const QString &platform, const QString &suffix = QString());
    // The identification a name of the table stands for; "Default" for a
    // name it does not hold.
    static QString user_agent_for(const QString &name);
    // Cache and storage folders of the profile named by an account id, also
    // for one never made in this run.
    static QPair<QString, QString> profile_paths(const QString &id);
    // The shield that keeps WebRTC from telling sites the local addresses;
    // taken up by a page when its profile is next set up.
    static bool webrtc_shield();
    static void set_webrtc_shield(bool on);
    // Whether the shield also holds in call windows, where relayed
    // connections alone may keep a call from connecting; taken up with the
    // shield.
    static bool webrtc_shield_in_calls();
    static void set_webrtc_shield_in_calls(bool on);

    // The account's profile, owned by `owner`.
    static QWebEngineProfile *create(const QString &account_id, QObject *owner);

private:
    static void insert_webrtc_shield(QWebEngineProfile *profile);
    // Page animations and transitions off in every page of the profile.
    static void insert_still_pages(QWebEngineProfile *profile);
};

// The identification the accounts use unless one is chosen.
inline const QString USER_AGENT = AccountProfile::chrome_identification(
    IS_WINDOWS ? QStringLiteral("Windows NT 10.0; Win64; x64") : QStringLiteral("X11; Linux x86_64"));
