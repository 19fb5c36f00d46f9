#pragma once

// The question an account's page brings when it first wants the camera or
// the microphone (and, where the engine cannot let the user pick, each time
// it shares the screen): which account, what it wants, and that the answer
// is kept. Shown without a loop of its own, so the page and the other
// accounts go on while it waits.

#include "accounts/MediaAnswers.h"

#include <QMessageBox>
#include <functional>

class MediaQuestion final : public QMessageBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaQuestion)

public:
    // Makes it the way every account's page asks.
    static void install();
    static void ask(QWidget *parent, const QString &account_id, MediaKinds kinds,
                    std::function<void(MediaAnswers::Answer)> answer);

    QAbstractButton *button_allow() const { return m_allow; }

private:
    MediaQuestion(QWidget *parent, const QString &account_id, MediaKinds kinds);

    QAbstractButton *m_allow = nullptr;
};
