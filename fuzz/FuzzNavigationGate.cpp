// The navigation and desktop gate on any address a page can produce: only web
// addresses on the web client's hosts (and the engine's own blob, data and
// about, and mail addresses) navigate, and only web and mail addresses reach
// the desktop.

#include "webengine/NavigationGate.h"
#include "webengine/WebClient.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QUrl &url : {QUrl(text), QUrl(text, QUrl::StrictMode), QUrl::fromUserInput(text)}) {
        const QString scheme = url.scheme().toLower();
        const bool web = scheme == u"http" || scheme == u"https";
        if (NavigationGate::allowsNavigation(url)) {
            const bool engineOwn
                = scheme == u"blob" || scheme == u"data" || scheme == u"about" || scheme == u"mailto";
            if (!(web && WebClient::allowedHosts().contains(url.host().toLower())) && !engineOwn)
                abort();
        }
        if (NavigationGate::allowsDesktop(url) && !web && scheme != u"mailto")
            abort();
    }
    return 0;
}
