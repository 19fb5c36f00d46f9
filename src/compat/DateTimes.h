#pragma once

// A date and time in the same zone as another one, on every Qt: the time
// representation of Qt 6.5 where it exists (its time-spec constructor is
// deprecated in 6.8), the time spec before it.

#include <QDateTime>

namespace compat {

QDateTime dateTimeLike(const QDateTime &reference, QDate date, QTime time);

} // namespace compat
