#include "app/MessageLineReader.h"

QStringList MessageLineReader::feed(const QByteArray &bytes)
{
    QStringList lines;
    if (m_state != State::Reading)
        return lines;
    m_buffer += bytes;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0) {
            if (m_buffer.size() > m_max) {
                m_state = State::Overlong;
                m_buffer.clear();
            }
            return lines;
        }
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > m_max) {
            m_state = State::Overlong;
            m_buffer.clear();
            return lines;
        }
        if (line.isEmpty())
            return lines;
        lines << QString::fromUtf8(line);
    }
}

void MessageLineReader::clear()
{
    m_buffer.clear();
    m_state = State::Reading;
}
