#include "webengine/MediaWatch.h"

#include "accounts/AccountStates.h"
#include "core/Console.h"
#include "core/Constants.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

QString script_source()
{
    static const QString SOURCE = [] {
        QFile file(APP_PATH() + QStringLiteral("/webengine/media_watch.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            Console::printLine(QStringLiteral("Error reading the media watch: %1: %2")
                                   .arg(file.fileName(), file.errorString()));
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return SOURCE;
}

} // namespace

MediaWatch::MediaWatch(QWebEnginePage *page, const QString &account_id)
    : QObject(page)
    , m_page(page)
    , m_account_id(account_id)
{
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_prefix = QStringLiteral("tavelo-media:") + key + u':';
    const QString source = script_source();
    if (!source.isEmpty()) {
        QWebEngineScript script;
        script.setName(QStringLiteral("tavelo-media-watch"));
        // A key of letters, digits and dashes: a literal as it stands.
        script.setSourceCode(QString(source).replace(QStringLiteral("{media_watch_key}"), u'"' + key + u'"'));
        // Before the client's own scripts, so that every stream it gets is seen.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }
    // A new document says it captures nothing yet (the old one's streams
    // ended with it); a renderer that ended says nothing more.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] { set_media({}); });
}

MediaWatch::~MediaWatch()
{
    if (m_media)
        AccountStates::instance()->report_media(m_account_id, m_page, {});
}

bool MediaWatch::take_message(const QString &message)
{
    if (!message.startsWith(m_prefix))
        return false;
    const QJsonObject counts = QJsonDocument::fromJson(message.mid(m_prefix.size()).toUtf8()).object();
    MediaKinds media;
    if (counts.value(QStringLiteral("camera")).toInt() > 0)
        media |= MediaKind::Camera;
    if (counts.value(QStringLiteral("microphone")).toInt() > 0)
        media |= MediaKind::Microphone;
    if (counts.value(QStringLiteral("screen")).toInt() > 0)
        media |= MediaKind::Screen;
    set_media(media);
    return true;
}

void MediaWatch::set_media(MediaKinds media)
{
    if (media == m_media)
        return;
    m_media = media;
    AccountStates::instance()->report_media(m_account_id, m_page, media);
}
