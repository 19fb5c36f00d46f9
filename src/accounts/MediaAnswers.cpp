#include "accounts/MediaAnswers.h"

#include "config/SettingsKeys.h"
#include "config/SettingsManager.h"

#include <QCoreApplication>
#include <QPointer>

const QList<MediaKind> MediaAnswers::KINDS {MediaKind::Camera, MediaKind::Microphone, MediaKind::Screen};

MediaAnswers::MediaAnswers()
    : QObject(QCoreApplication::instance())
{
}

MediaAnswers *MediaAnswers::instance()
{
    static QPointer<MediaAnswers> answers;
    if (!answers)
        answers = new MediaAnswers();
    return answers;
}

QList<MediaKind> MediaAnswers::kinds_of(MediaKinds kinds)
{
    QList<MediaKind> each;
    for (MediaKind kind : KINDS) {
        if (kinds.testFlag(kind))
            each << kind;
    }
    return each;
}

QString MediaAnswers::key_word(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Camera:
        return QStringLiteral("camera");
    case MediaKind::Microphone:
        return QStringLiteral("microphone");
    case MediaKind::Screen:
        return QStringLiteral("screen");
    }
    return QString();
}

QString MediaAnswers::describe(MediaKinds kinds)
{
    // Whole phrases, so that each language can join them its own way.
    const auto tr = [](const char *text) { return QCoreApplication::translate("MediaAnswers", text); };
    const bool camera = kinds.testFlag(MediaKind::Camera);
    const bool microphone = kinds.testFlag(MediaKind::Microphone);
    const bool screen = kinds.testFlag(MediaKind::Screen);
    if (camera && microphone && screen)
        return tr("camera, microphone and screen");
    if (camera && microphone)
        return tr("camera and microphone");
    if (camera && screen)
        return tr("camera and screen");
    if (microphone && screen)
        return tr("microphone and screen");
    if (camera)
        return tr("camera");
    if (microphone)
        return tr("microphone");
    if (screen)
        return tr("screen");
    return QString();
}

MediaAnswers::Answer MediaAnswers::answer(const QString &account_id, MediaKind kind)
{
    const QString stored
        = SettingsManager::get(SettingsKeys::account_media(account_id, key_word(kind)), QString()).toString();
    if (stored == u"deny")
        return Answer::Deny;
    if (stored == u"allow" && kind != MediaKind::Screen)
        return Answer::Allow;
    return Answer::Ask;
}

void MediaAnswers::set_answer(const QString &account_id, MediaKind kind, Answer answer)
{
    if (kind == MediaKind::Screen && answer == Answer::Allow)
        answer = Answer::Ask;
    const QString key = SettingsKeys::account_media(account_id, key_word(kind));
    if (MediaAnswers::answer(account_id, kind) == answer)
        return;
    if (answer == Answer::Ask)
        SettingsManager::remove(key);
    else
        SettingsManager::set(key, answer == Answer::Allow ? QStringLiteral("allow") : QStringLiteral("deny"));
    emit instance()->changed(account_id, kind);
}
