#include "proxy/HttpBodyEnd.h"

#include <algorithm>

namespace {

// Sizes beyond this many hex digits would overflow; no real chunk has them.
constexpr int MAX_SIZE_DIGITS = 15;

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

HttpBodyEnd HttpBodyEnd::length(qint64 bytes)
{
    return HttpBodyEnd(bytes > 0 ? State::Length : State::Done, bytes);
}

HttpBodyEnd HttpBodyEnd::chunked()
{
    return HttpBodyEnd(State::Size);
}

HttpBodyEnd HttpBodyEnd::until_close()
{
    return HttpBodyEnd(State::UntilClose);
}

qsizetype HttpBodyEnd::feed(const char *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        switch (m_state) {
        case State::UntilClose:
            return size;
        case State::Done:
            return at;
        case State::Broken:
            return -1;
        case State::Length:
        case State::Data: {
            const qsizetype take = qsizetype(std::min<qint64>(m_left, size - at));
            at += take;
            m_left -= take;
            if (m_left == 0)
                m_state = m_state == State::Length ? State::Done : State::DataCr;
            break;
        }
        default: {
            const char c = data[at++];
            switch (m_state) {
            case State::Size:
                if (const int value = hex_value(c); value >= 0) {
                    if (++m_digits > MAX_SIZE_DIGITS) {
                        m_state = State::Broken;
                        return -1;
                    }
                    m_left = m_left * 16 + value;
                } else if (m_digits > 0 && (c == ';' || c == ' ' || c == '\t')) {
                    m_state = State::SizeExtension;
                } else if (m_digits > 0 && c == '\r') {
                    m_state = State::SizeEnd;
                } else {
                    m_state = State::Broken;
                    return -1;
                }
                break;
            case State::SizeExtension:
                if (c == '\r')
                    m_state = State::SizeEnd;
                break;
            case State::SizeEnd:
                if (c != '\n') {
                    m_state = State::Broken;
                    return -1;
                }
                m_digits = 0;
                m_state = m_left == 0 ? State::TrailerStart : State::Data;
                break;
            case State::DataCr:
                m_state = c == '\r' ? State::DataLf : State::Broken;
                break;
            case State::DataLf:
                m_state = c == '\n' ? State::Size : State::Broken;
                break;
            case State::TrailerStart:
                m_state = c == '\r' ? State::TrailerLf : State::Trailer;
                break;
            case State::Trailer:
                if (c == '\n')
                    m_state = State::TrailerStart;
                break;
            case State::TrailerLf:
                m_state = c == '\n' ? State::Done : State::Broken;
                break;
            default:
                break;
            }
            if (m_state == State::Broken)
                return -1;
        }
        }
    }
    return at;
}
