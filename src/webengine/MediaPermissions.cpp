#include "webengine/MediaPermissions.h"

#include "lock/AppLock.h"
#include "webengine/WebClient.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

MediaPermissions::Ask &ask_hook()
{
    static MediaPermissions::Ask ask;
    return ask;
}

MediaPermissions::Pick &pick_hook()
{
    static MediaPermissions::Pick pick;
    return pick;
}

// Requests waiting for a question already on screen, by account and kinds:
// the client may ask twice before the user has answered once.
QHash<QString, QList<compat::PermissionRequest>> &waiting()
{
    static QHash<QString, QList<compat::PermissionRequest>> requests;
    return requests;
}

// Capture grants the engine may keep, by account: taken back when the
// account's answers change, so that the change holds at the next request.
QHash<QString, QList<compat::PermissionRequest>> &granted()
{
    static QHash<QString, QList<compat::PermissionRequest>> requests;
    static const bool FOLLOWING_ANSWERS = [] {
        QObject::connect(MediaAnswers::instance(), &MediaAnswers::changed, MediaAnswers::instance(),
                         [](const QString &account_id) {
                             for (const compat::PermissionRequest &each : requests.take(account_id))
                                 each.forget();
                         });
        return true;
    }();
    Q_UNUSED(FOLLOWING_ANSWERS)
    return requests;
}

void grant_capture(const compat::PermissionRequest &request, const QString &account_id)
{
    request.grant();
    QList<compat::PermissionRequest> &kept = granted()[account_id];
    // Kept within bounds by letting the oldest go: those of pages long gone
    // need no taking back, and a page's latest grant is kept.
    if (kept.size() >= 64)
        kept.erase(kept.begin(), kept.begin() + 32);
    kept << request;
}

QString waiting_key(const QString &account_id, MediaKinds kinds)
{
    return account_id + u'\n' + QString::number(kinds.toInt());
}

} // namespace

void MediaPermissions::set_ask(Ask ask)
{
    ask_hook() = std::move(ask);
}

void MediaPermissions::set_pick(Pick pick)
{
    pick_hook() = std::move(pick);
}

void MediaPermissions::choose_screen(const compat::DesktopMediaChoice &choice, const QString &account_id,
                                     QWidget *parent)
{
    // The page's origin is asked about once the user picked: the permission
    // the engine asks for then carries it (see decide).
    if (MediaAnswers::answer(account_id, MediaKind::Screen) == MediaAnswers::Answer::Deny
        || AppLock::instance()->is_locked() || !pick_hook()) {
        choice.cancel();
        return;
    }
    pick_hook()(parent, account_id, choice);
}

bool MediaPermissions::allowed_origin(const QUrl &origin)
{
    const QString scheme = origin.scheme().toLower();
    return (scheme == u"https" || scheme == u"http") && WebClient::isAllowedHost(origin.host());
}

MediaKinds MediaPermissions::kinds_of(compat::PermissionRequest::Kind kind)
{
    using Kind = compat::PermissionRequest::Kind;
    switch (kind) {
    case Kind::Camera:
        return MediaKind::Camera;
    case Kind::Microphone:
        return MediaKind::Microphone;
    case Kind::CameraAndMicrophone:
        return MediaKind::Camera | MediaKind::Microphone;
    case Kind::Screen:
    case Kind::ScreenWithAudio:
        return MediaKind::Screen;
    case Kind::Notifications:
    case Kind::Other:
        break;
    }
    return {};
}

void MediaPermissions::decide(const compat::PermissionRequest &request, const QString &account_id,
                              QWidget *parent)
{
    if (!allowed_origin(request.origin())) {
        request.deny();
        return;
    }
    const MediaKinds kinds = kinds_of(request.kind());
    if (!kinds) {
        request.grant();
        return;
    }
    MediaKinds unanswered;
    for (MediaKind kind : MediaAnswers::kinds_of(kinds)) {
        switch (MediaAnswers::answer(account_id, kind)) {
        case MediaAnswers::Answer::Deny:
            request.deny();
            return;
        case MediaAnswers::Answer::Ask:
            unanswered |= kind;
            break;
        case MediaAnswers::Answer::Allow:
            break;
        }
    }
    // Where the engine lets the program choose what is shared, that choice
    // is the question, asked when the page gets to it.
    if (unanswered == MediaKinds(MediaKind::Screen) && compat::DesktopMedia::supported())
        unanswered = {};
    if (!unanswered) {
        grant_capture(request, account_id);
        return;
    }
    // Nobody to ask: behind the lock, or no window at all.
    if (AppLock::instance()->is_locked() || !ask_hook()) {
        request.deny();
        return;
    }
    const QString key = waiting_key(account_id, unanswered);
    if (auto queued = waiting().find(key); queued != waiting().end()) {
        queued->append(request);
        return;
    }
    waiting().insert(key, {request});
    ask_hook()(parent, account_id, unanswered, [account_id, unanswered, key](MediaAnswers::Answer answer) {
        // The screen is asked for each time it is shared; the others once.
        for (MediaKind kind : MediaAnswers::kinds_of(unanswered)) {
            if (kind != MediaKind::Screen && answer != MediaAnswers::Answer::Ask)
                MediaAnswers::set_answer(account_id, kind, answer);
        }
        const bool allowed = answer == MediaAnswers::Answer::Allow;
        for (const compat::PermissionRequest &each : waiting().take(key)) {
            if (allowed)
                grant_capture(each, account_id);
            else
                each.deny();
        }
    });
}
