#pragma once

// How an account's pages get what they ask for. Only the web client's own
// hosts get anything; of the rest, notifications are the client's at once,
// while the camera and the microphone are asked for once per account and
// kind (the answer kept) and the screen each time it is shared. An outside
// origin, or a frame of one inside the client, is refused.

#include "accounts/MediaAnswers.h"
#include "compat/engine/DesktopMedia.h"
#include "compat/engine/PagePermissions.h"

#include <QString>
#include <functional>

class QWidget;

class MediaPermissions final
{
public:
    MediaPermissions() = delete;

    // Asks the user whether `account_id` may use `kinds`; `answer` is
    // called once with Allow or Deny, or with Ask when the question went
    // unanswered (closed, the lock coming): refused this time, asked again
    // next time.
    using Ask = std::function<void(QWidget *parent, const QString &account_id, MediaKinds kinds,
                                   std::function<void(MediaAnswers::Answer)> answer)>;
    static void set_ask(Ask ask);
    // Lets the user pick the screen or window a page of `account_id` shares.
    using Pick
        = std::function<void(QWidget *parent, const QString &account_id, compat::DesktopMediaChoice choice)>;
    static void set_pick(Pick pick);

    static MediaKinds kinds_of(compat::PermissionRequest::Kind kind);
    // Answers `request` of a page of `account_id` now or once the user has
    // said; `parent` carries the question.
    static void decide(const compat::PermissionRequest &request, const QString &account_id, QWidget *parent);
    // Where the engine lets the program choose what a page shares: refused
    // when the account never shares, or nobody can be asked; otherwise the
    // user picks.
    static void choose_screen(const compat::DesktopMediaChoice &choice, const QString &account_id,
                              QWidget *parent);
    // Whether an origin may be given anything at all.
    static bool allowed_origin(const QUrl &origin);
};
