#include "compat/DateTimes.h"

#include <QTimeZone>

namespace compat {

QDateTime dateTimeLike(const QDateTime &reference, QDate date, QTime time)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return QDateTime(date, time, reference.timeRepresentation());
#else
    switch (reference.timeSpec()) {
    case Qt::TimeZone:
        return QDateTime(date, time, reference.timeZone());
    case Qt::OffsetFromUTC:
        return QDateTime(date, time, Qt::OffsetFromUTC, reference.offsetFromUtc());
    default:
        return QDateTime(date, time, reference.timeSpec());
    }
#endif
}

} // namespace compat
