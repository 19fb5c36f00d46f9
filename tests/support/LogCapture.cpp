/*
 * Puts a handler into Qt's process-wide message hook and gathers the lines in one static list,
 * guarded by a mutex because messages can come from several threads.
 */
#include "LogCapture.h"

#include <QMutex>

namespace {

QMutex s_mutex;
QStringList s_lines;
QtMessageHandler s_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&s_mutex);
        s_lines << QString::fromLatin1(context.category ? context.category : "default") + QStringLiteral(": ")
                + message;
    }
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

LogCapture::LogCapture()
{
    // Held until s_previous is set: a message from another thread waits in handler() until then.
    QMutexLocker lock(&s_mutex);
    s_lines.clear();
    m_previous = qInstallMessageHandler(handler);
    s_previous = m_previous;
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&s_mutex);
    return s_lines;
}
