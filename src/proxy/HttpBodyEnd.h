#pragma once

// Where an HTTP/1.1 message body ends, found from the bytes as they pass:
// a fixed length, chunked transfer coding, or the end of the connection.
// The router uses it to stop a plain request's connection at the end of its
// one request and its one answer, so nothing else can follow them unchecked.

#include <QtGlobal>

class HttpBodyEnd final
{
public:
    static HttpBodyEnd none() { return length(0); }
    static HttpBodyEnd length(qint64 bytes);
    static HttpBodyEnd chunked();
    static HttpBodyEnd until_close();

    // How many of these bytes still belong to the body; the rest comes
    // after it. -1 when the chunked coding is broken.
    qsizetype feed(const char *data, qsizetype size);
    bool done() const { return m_state == State::Done; }
    bool broken() const { return m_state == State::Broken; }

private:
    enum class State {
        Length, // counting `m_left` bytes
        Size, // a chunk's size line
        SizeExtension, // the rest of the size line after ";"
        SizeEnd, // the LF of the size line
        Data, // `m_left` bytes of a chunk
        DataCr, // the CR after a chunk
        DataLf, // the LF after a chunk
        TrailerStart, // the first byte of a trailer line, or the final CR
        Trailer, // inside a trailer line
        TrailerLf, // the LF that ends the message
        UntilClose,
        Done,
        Broken,
    };

    explicit HttpBodyEnd(State state, qint64 left = 0)
        : m_state(state)
        , m_left(left)
    {
    }

    State m_state;
    qint64 m_left = 0;
    int m_digits = 0;
};
