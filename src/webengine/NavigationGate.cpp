#include "webengine/NavigationGate.h"

#include "webengine/WebClient.h"

#include <QStringList>
#include <QUrlQuery>

bool NavigationGate::isNavigableScheme(const QString &scheme)
{
    static const QStringList schemes
        = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("blob"),
           QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("mailto")};
    return schemes.contains(scheme.toLower());
}

QUrl NavigationGate::blobOrigin(const QUrl &url)
{
    const QUrl inner(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    return inner.isValid() && !inner.host().isEmpty() ? inner : QUrl();
}

bool NavigationGate::allowsNavigation(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !WebClient::isAllowedHost(url.host()))
        return false;
    if (scheme == u"blob") {
        // A blob lives in the origin that made it: one made by an outside
        // page is that page, whatever scheme it is reached by.
        const QUrl origin = blobOrigin(url);
        const QString inner = origin.scheme().toLower();
        return (inner == u"http" || inner == u"https") && WebClient::isAllowedHost(origin.host());
    }
    return isNavigableScheme(scheme);
}

NavigationGate::NewWindow NavigationGate::newWindowTarget(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!isNavigableScheme(scheme))
        return NewWindow::Refused;
    if ((scheme == u"http" || scheme == u"https") && WebClient::isAllowedHost(url.host()))
        return NewWindow::Client;
    return NewWindow::Desktop;
}

bool NavigationGate::allowsDesktop(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

QUrl NavigationGate::forDesktop(const QUrl &url)
{
    if (url.scheme().compare(u"mailto", Qt::CaseInsensitive) != 0 || !url.hasQuery())
        return url;
    static const QStringList fields = {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                       QStringLiteral("subject"), QStringLiteral("body")};
    QUrlQuery kept;
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    for (const auto &[name, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (fields.contains(QUrl::fromPercentEncoding(name.toUtf8()).toLower()))
            kept.addQueryItem(name, value);
    }
    QUrl filtered = url;
    // A null text removes the query with its "?".
    filtered.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return filtered;
}
