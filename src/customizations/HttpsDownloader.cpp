/*
 * Downloads one HTTPS address into memory with a size cap and a timeout. fetch starts the request
 * and returns; the reply's signals feed `take`, which gathers the body and aborts once it exceeds
 * the cap, and the finished handler then settles the outcome. The network manager and the timeout
 * are shared by all calls.
 */
#include "customizations/HttpsDownloader.h"

#include "proxy/ProxyManager.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <memory>

const QByteArray HttpsDownloader::USER_AGENT = QByteArrayLiteral("Tavelo/1.0");
int HttpsDownloader::s_timeout_ms = 15000;

namespace {

// What Qt holds for a reply before the page's code reads it: small, so that a
// body over the cap is never taken in whole.
constexpr qint64 READ_BUFFER = 64 * 1024;

} // namespace

int HttpsDownloader::timeout_ms()
{
    return s_timeout_ms;
}

void HttpsDownloader::set_timeout_ms_for_testing(int ms)
{
    s_timeout_ms = ms;
}

QNetworkAccessManager *HttpsDownloader::manager()
{
    // The application owns the manager and deletes it; the QPointer then turns null, so a later
    // call makes a new one instead of using a dead pointer.
    static QPointer<QNetworkAccessManager> instance;
    if (!instance) {
        instance = new QNetworkAccessManager(QCoreApplication::instance());
        // The program's own downloads take the global proxy configuration.
        QObject::connect(instance, &QNetworkAccessManager::proxyAuthenticationRequired, instance,
                         [](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                             ProxyManager::answer_challenge(QString(), proxy.hostName(), authenticator);
                         });
    }
    return instance;
}

void HttpsDownloader::fetch(const QUrl &url, qint64 cap, const QObject *context, Done done)
{
    // A null QPointer can't tell a context that was never given from one since deleted; the flag
    // can, and only the second case drops the result.
    const bool has_context = context != nullptr;
    QPointer<const QObject> guard(context);
    auto finish = [done, guard, has_context](const Outcome &outcome) {
        if (done && (!has_context || guard))
            done(outcome);
    };

    if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
        // Answered from the event loop like every other outcome.
        QTimer::singleShot(0, QCoreApplication::instance(), [finish] { finish({Status::NotHttps, {}}); });
        return;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, USER_AGENT);
    // The scheme check above sees only the first address; this policy refuses a redirect from
    // HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(s_timeout_ms);
    QNetworkReply *reply = manager()->get(request);
    reply->setReadBufferSize(READ_BUFFER);

    auto body = std::make_shared<QByteArray>();
    auto too_large = std::make_shared<bool>(false);
    auto take = [reply, body, too_large, cap] {
        if (*too_large)
            return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > cap) {
            *too_large = true;
        } else {
            // Reads up to one byte past the cap to tell full from too large: with a cap of 10 and
            // 8 bytes held it asks for 3; ending at 10 passes, 11 fails.
            body->append(reply->read(cap + 1 - body->size()));
            *too_large = body->size() > cap;
        }
        if (*too_large)
            reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, take);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, too_large, take, finish] {
        reply->deleteLater();
        if (!*too_large && reply->error() == QNetworkReply::NoError)
            take();
        // Tested before the error, because abort() sets one too and would turn TooLarge into
        // Failed.
        if (*too_large)
            finish({Status::TooLarge, {}});
        else if (reply->error() != QNetworkReply::NoError)
            finish({Status::Failed, {}});
        else
            finish({Status::Ok, *body});
    });
}
