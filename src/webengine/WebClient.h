#pragma once

// Where the web client lives and which hosts belong to it. The address can be
// replaced for tests and demos by the environment variable
// TAVELO_WEB_CLIENT_URL, read once at start; its host then counts as allowed.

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
};
