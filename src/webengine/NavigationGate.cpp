#include "webengine/NavigationGate.h"

#include "webengine/WebClient.h"

#include <QStringList>

bool NavigationGate::isNavigableScheme(const QString &scheme)
{
    static const QStringList schemes
        = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("blob"),
           QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("mailto")};
    return schemes.contains(scheme.toLower());
}

bool NavigationGate::allowsNavigation(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !WebClient::isAllowedHost(url.host()))
        return false;
    return isNavigableScheme(scheme);
}

bool NavigationGate::allowsDesktop(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}
