#pragma once

// JSON text as the diagnostics write it: indented by two spaces, non-ASCII
// characters kept as they are, object keys sorted or in a given order.

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

namespace JsonText {

// Objects at every level with their keys sorted.
QString sorted(const QJsonValue &value);
// One object whose keys keep the order given.
QString ordered(const QList<QPair<QString, QJsonValue>> &members);

} // namespace JsonText
