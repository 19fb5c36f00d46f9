#pragma once

// Splits what a second start sends over the single-instance channel into its
// lines: UTF-8, one message per line; an empty line ends one reading.
// Bytes that come from any local program are outside input, so a line that
// grows past the limit is refused instead of buffered without end.

#include <QByteArray>
#include <QStringList>

class MessageLineReader final
{
public:
    explicit MessageLineReader(qsizetype maxLineBytes)
        : m_max(maxLineBytes)
    {
    }

    enum class State {
        Reading, // waiting for more bytes
        Overlong, // a line passed the limit: the connection should go
    };

    // Adds bytes and returns the complete lines, in order ("\r\n" counts as
    // one line end), up to the first empty line; what follows it waits for
    // the next call. After Overlong nothing more is returned until clear().
    QStringList feed(const QByteArray &bytes);
    State state() const { return m_state; }
    // Forgets every byte and starts over, for the next connection.
    void clear();

private:
    qsizetype m_max;
    QByteArray m_buffer;
    State m_state = State::Reading;
};
