#pragma once

// Small HTTPS downloads for the customizations (style sheets, scripts and
// their gallery previews): HTTPS only, certificate errors fatal, redirects
// only to addresses no less safe, the body counted while it arrives and the
// transfer dropped as soon as it passes its cap. Answers later, on the GUI
// thread; nothing waits.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QUrl;

class HttpsDownloader final
{
public:
    HttpsDownloader() = delete;

    enum class Status { Ok, NotHttps, Failed, TooLarge };
    struct Outcome
    {
        Status status = Status::Failed;
        QByteArray data;
    };
    using Done = std::function<void(const Outcome &)>;

    static const QByteArray USER_AGENT;

    // GETs `url`; more than `cap` bytes of body give TooLarge. `done` is
    // dropped when `context` is gone by then.
    static void fetch(const QUrl &url, qint64 cap, const QObject *context, Done done);

    // A request with no progress for this long fails (15 s; tests shorten it).
    static int timeout_ms();
    static void set_timeout_ms_for_testing(int ms);

private:
    static QNetworkAccessManager *manager();
    static int s_timeout_ms;
};
