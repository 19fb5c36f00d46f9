// The unread count a page title gives: never negative nor past the cap,
// whatever the page writes; the rest of the title after a count is never
// read; and a count written in front of any title, as the client writes it,
// is read back.

#include "webengine/UnreadTitle.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const int count = UnreadTitle::count(title);
    if (count < 0 || count > UnreadTitle::MAX_COUNT)
        abort();
    if (count > 0 && UnreadTitle::count(title + QStringLiteral(" (7) 12")) != count)
        abort();
    const int written = int(size * 7919 % 2000000);
    const int expected = written > UnreadTitle::MAX_COUNT ? UnreadTitle::MAX_COUNT : written;
    if (UnreadTitle::count(u'(' + QString::number(written) + QStringLiteral(") ") + title) != expected)
        abort();
    return 0;
}
