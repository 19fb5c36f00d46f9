// The single-instance channel's line reader on any bytes, fed in pieces as
// sockets deliver them: no line ever exceeds the limit, none holds a line
// end, and nothing is read after a line that was too long.

#include "app/MessageLineReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    constexpr qsizetype limit = 64;
    MessageLineReader reader(limit);
    size_t at = 0;
    while (at < size) {
        // The first byte of each piece says how long the piece is.
        const size_t length = std::min<size_t>(size - at, size_t(data[at] % 97) + 1);
        const QByteArray piece(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        const bool overlongBefore = reader.state() == MessageLineReader::State::Overlong;
        const QStringList lines = reader.feed(piece);
        if (overlongBefore && !lines.isEmpty())
            abort();
        for (const QString &line : lines) {
            if (line.isEmpty() || line.contains(u'\n') || line.toUtf8().size() > limit * 3)
                abort();
        }
    }
    reader.clear();
    if (reader.state() != MessageLineReader::State::Reading || !reader.feed(QByteArray()).isEmpty())
        abort();
    return 0;
}
