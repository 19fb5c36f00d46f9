/*
 * Points descriptor 1 at a temporary file, then restores it and replays what was caught. stdout is
 * flushed before each switch, since buffered text goes wherever the descriptor leads at that
 * moment.
 */
#include "StdoutCapture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    if (!m_file.open())
        return;
    std::fflush(stdout);
    m_savedFd = dup(STDOUT_FILENO);
    dup2(m_file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    if (m_savedFd < 0)
        return;
    std::fflush(stdout);
    dup2(m_savedFd, STDOUT_FILENO);
    close(m_savedFd);
    // Let the captured lines still reach the test log.
    const QByteArray captured = text().toUtf8();
    std::fwrite(captured.constData(), 1, size_t(captured.size()), stdout);
}

QString StdoutCapture::text()
{
    std::fflush(stdout);
    // A second handle leaves the write offset of descriptor 1 alone.
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(reader.readAll());
}
