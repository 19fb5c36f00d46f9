#pragma once

// Follows what one page captures (camera, microphone, screen) through a
// small page script, and tells the account's states, which show it and keep
// a call from being cut short. What the page captured ends with its document
// and with the page itself.

#include "accounts/MediaAnswers.h"

#include <QObject>
#include <QString>

class QWebEnginePage;

class MediaWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaWatch)

public:
    MediaWatch(QWebEnginePage *page, const QString &account_id);
    ~MediaWatch() override;

    // A console message of the page; true when it was this watch's own
    // (and so not the page's to log).
    bool take_message(const QString &message);
    MediaKinds media() const { return m_media; }

private:
    void set_media(MediaKinds media);

    QWebEnginePage *m_page;
    QString m_account_id;
    QString m_prefix;
    MediaKinds m_media;
};
