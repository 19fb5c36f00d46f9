#pragma once

// Where the web client lives and which hosts belong to it. The address can be
// replaced for tests and demos by the environment variable
// TAVELO_WEB_CLIENT_URL, read once at start; its host then counts as allowed.

#include "core/Platform.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class WebClient final
{
public:
    WebClient() = delete;

    static constexpr const char *OVERRIDE_VARIABLE = "TAVELO_WEB_CLIENT_URL";
    // The service's click-to-chat address; the client opens the chat of the
    // `phone` query key when a link to it is clicked inside the page.
    static const QString CLICK_TO_CHAT_URL;

    static QUrl url();
    static QStringList allowedHosts();
    static bool isAllowedHost(const QString &host);
    // A chat link of the service, as handed over by a second start: its own
    // scheme, or https on one of its hosts or the click-to-chat host.
    static bool isServiceLink(const QString &link);

    // The major version of the engine's own Chromium (102 on Qt 6.4).
    static int chromiumMajorVersion();
    // What a Chrome of that version sends on `platform` ("X11; Linux x86_64"),
    // its version reduced to the major number as Chrome itself does, with
    // `suffix` after it: the client sees one browser, whether it reads this,
    // the client hints or the features the engine has.
    static QString chromeIdentification(const QString &platform, const QString &suffix = QString());
};

// The identification the accounts use unless one is chosen.
inline const QString USER_AGENT = WebClient::chromeIdentification(
    IS_WINDOWS ? QStringLiteral("Windows NT 10.0; Win64; x64") : QStringLiteral("X11; Linux x86_64"));
