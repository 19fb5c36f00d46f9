// The unread count a page title gives: never negative, whatever the page
// writes, and the title's own digits when they make a number that fits.

#include "webengine/UnreadTitle.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const int count = UnreadTitle::count(title);
    if (count < 0)
        abort();
    QString digits;
    for (const QChar c : title) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    bool ok = false;
    const qlonglong expected = digits.toLongLong(&ok);
    if (ok && expected <= std::numeric_limits<int>::max() && count != expected)
        abort();
    return 0;
}
