/*
 * Settles the web client's address and tells which hosts and links belong to the service; an
 * override that is a valid http or https address with a host replaces the address and adds its
 * host to the built-in ones.
 */
#include "webengine/WebClient.h"

#include "core/Constants.h"

const QString WebClient::CLICK_TO_CHAT_URL = QStringLiteral("https://api.whatsapp.com/send");

namespace {

QUrl overrideUrl()
{
    // Filled on the first call and kept, so a later change of the variable has no effect. A
    // rejected value becomes an empty URL, which the callers below take as no override.
    static const QUrl url = [] {
        const QUrl candidate(qEnvironmentVariable(WebClient::OVERRIDE_VARIABLE), QUrl::StrictMode);
        const QString scheme = candidate.scheme().toLower();
        if (candidate.isValid() && !candidate.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
            return candidate;
        return QUrl();
    }();
    return url;
}

} // namespace

QUrl WebClient::url()
{
    const QUrl replaced = overrideUrl();
    return replaced.isEmpty() ? QUrl(WEB_CLIENT_URL) : replaced;
}

QStringList WebClient::allowedHosts()
{
    QStringList hosts = ALLOWED_HOSTS;
    const QUrl replaced = overrideUrl();
    if (!replaced.isEmpty())
        hosts << replaced.host().toLower();
    return hosts;
}

bool WebClient::isAllowedHost(const QString &host)
{
    return allowedHosts().contains(host.toLower());
}

bool WebClient::isServiceLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"whatsapp")
        return true;
    if (scheme != u"https")
        return false;
    const QString host = url.host().toLower();
    return isAllowedHost(host) || host == QUrl(CLICK_TO_CHAT_URL).host();
}
