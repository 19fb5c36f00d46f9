#pragma once

// The program's diagnostic lines go to standard output, one line per event,
// flushed at once so they interleave correctly with the web engine's output.

#include <QString>

namespace Console {

void printLine(const QString &line);
void printError(const QString &line);

} // namespace Console
