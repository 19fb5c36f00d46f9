// The navigation and desktop gate on any address a page can produce: only web
// addresses on the web client's hosts (and blobs made by them, the engine's
// own data and about, and mail addresses) navigate, and only web and mail
// addresses reach the desktop, mail addresses with their mail fields only.

#include "webengine/NavigationGate.h"
#include "webengine/WebClient.h"

#include <QStringList>
#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QUrl &url : {QUrl(text), QUrl(text, QUrl::StrictMode), QUrl::fromUserInput(text)}) {
        const QString scheme = url.scheme().toLower();
        const bool web = scheme == u"http" || scheme == u"https";
        if (NavigationGate::allowsNavigation(url)) {
            const bool engineOwn = scheme == u"data" || scheme == u"about" || scheme == u"mailto";
            const QUrl origin = NavigationGate::blobOrigin(url);
            const bool clientBlob = scheme == u"blob"
                && (origin.scheme().toLower() == u"http" || origin.scheme().toLower() == u"https")
                && WebClient::allowedHosts().contains(origin.host().toLower());
            if (!(web && WebClient::allowedHosts().contains(url.host().toLower())) && !engineOwn
                && !clientBlob)
                abort();
        }
        if (NavigationGate::allowsDesktop(url) && !web && scheme != u"mailto")
            abort();
        if (scheme == u"mailto") {
            static const QStringList fields
                = {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                   QStringLiteral("subject"), QStringLiteral("body")};
            const QUrlQuery query(NavigationGate::forDesktop(url).query(QUrl::FullyEncoded));
            for (const auto &[name, value] : query.queryItems(QUrl::FullyEncoded)) {
                if (!fields.contains(QUrl::fromPercentEncoding(name.toUtf8()).toLower()))
                    abort();
            }
        }
    }
    return 0;
}
