#pragma once

// What each account may capture: its camera, its microphone, the screen.
// The user is asked once per account and kind and the answer is kept with
// the account's settings, where its card shows it and changes it. Sharing
// the screen is never kept as a yes: each share is chosen when it starts,
// and only "never" is remembered.

#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>

enum class MediaKind { Camera = 1, Microphone = 2, Screen = 4 };
Q_DECLARE_FLAGS(MediaKinds, MediaKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(MediaKinds)

class MediaAnswers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaAnswers)

public:
    enum class Answer { Ask, Allow, Deny };
    Q_ENUM(Answer)

    static MediaAnswers *instance();

    static const QList<MediaKind> KINDS;
    static QList<MediaKind> kinds_of(MediaKinds kinds);
    // The settings' word for a kind ("camera", ...).
    static QString key_word(MediaKind kind);
    // For the user: "camera", "camera and microphone", "screen".
    static QString describe(MediaKinds kinds);

    static Answer answer(const QString &account_id, MediaKind kind);
    // Screen sharing keeps no "allow": it stays a question.
    static void set_answer(const QString &account_id, MediaKind kind, Answer answer);

signals:
    void changed(const QString &account_id, MediaKind kind);

private:
    MediaAnswers();
};
