#include "webengine/UnreadTitle.h"

#include <QChar>

namespace {

// Direction marks and isolates that right-to-left titles may carry around
// the count; they are invisible and say nothing about it.
bool isFormatMark(char32_t c)
{
    return QChar::category(c) == QChar::Other_Format;
}

} // namespace

int UnreadTitle::count(const QString &title)
{
    constexpr int cap = MAX_COUNT;
    const qsizetype size = title.size();
    qsizetype at = 0;
    // One character of the title, whole even outside the basic plane (some
    // scripts' digits are), moving `at` past it.
    const auto next = [&title, size, &at]() -> char32_t {
        const QChar c = title.at(at++);
        if (c.isHighSurrogate() && at < size && title.at(at).isLowSurrogate())
            return QChar::surrogateToUcs4(c, title.at(at++));
        return c.unicode();
    };

    char32_t c = 0;
    do {
        if (at == size)
            return 0;
        c = next();
    } while (QChar::isSpace(c) || isFormatMark(c));
    if (c != u'(')
        return 0;
    do {
        if (at == size)
            return 0;
        c = next();
    } while (isFormatMark(c));

    // Every script's ten decimal digits are consecutive code points, so the
    // code point of zero tells the scripts apart.
    char32_t zero = 0;
    int value = 0;
    for (;;) {
        if (isFormatMark(c)) {
            // Skipped wherever the client put it inside the parenthesis.
        } else if (QChar::category(c) == QChar::Number_DecimalDigit) {
            const int digit = QChar::digitValue(c);
            if (zero == 0)
                zero = c - char32_t(digit);
            else if (c - char32_t(digit) != zero)
                return 0;
            // Past the cap the number stays there instead of overflowing.
            value = qMin(value * 10 + digit, cap + 1);
        } else {
            break;
        }
        if (at == size)
            return 0;
        c = next();
    }
    if (c != u')' || zero == 0)
        return 0;
    return qMin(value, cap);
}
