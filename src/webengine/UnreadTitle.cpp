#include "webengine/UnreadTitle.h"

int UnreadTitle::count(const QString &title)
{
    QString digits;
    for (const QChar c : title) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    bool ok = false;
    const int count = digits.toInt(&ok);
    return ok && count >= 0 ? count : 0;
}
