#pragma once

// Collects the program's log messages (qDebug, qInfo, qWarning ...) while it
// lives, and passes them on to the previous handler.

#include <QStringList>
#include <QtGlobal>

class LogCapture final
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // "category: message" of every message so far.
    QStringList lines() const;
    QString text() const { return lines().join(u'\n'); }

private:
    QtMessageHandler m_previous;
};
