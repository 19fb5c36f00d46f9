#pragma once

// What an account's pages may capture, as its card shows and changes it:
// the camera and the microphone each asked, allowed or refused; the screen
// asked each time it is shared, or never. Every change is kept at once, and
// an answer given elsewhere (the question a page brings) shows here.

#include "accounts/MediaAnswers.h"

#include <QHash>
#include <QWidget>

class QComboBox;

class MediaAnswersEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaAnswersEditor)

public:
    MediaAnswersEditor(const QString &account_id, QWidget *parent = nullptr);

    QComboBox *box(MediaKind kind) const { return m_boxes.value(kind); }

private:
    void show_answer(MediaKind kind);

    QString m_account_id;
    QHash<MediaKind, QComboBox *> m_boxes;
};
