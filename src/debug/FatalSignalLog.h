#pragma once

// Appends the call stack of a dying process to a log file when a fatal
// signal (segmentation fault, floating-point exception, abort, bus error,
// illegal instruction) arrives, then lets the signal end the process as it
// would have: the exit status and the core dump stay true. The handler only
// makes async-signal-safe calls into a descriptor opened beforehand.

#include <QString>

class FatalSignalLog final
{
public:
    FatalSignalLog() = delete;

    // Opens `path` for appending and installs the handlers; false (and the
    // error in `error`) when the file cannot be opened.
    static bool enable(const QString &path, QString *error = nullptr);
    static bool isEnabled();
    // Gives the calling thread a stack of its own for the handler, so that
    // a stack overflow on it is reported too; each thread the program starts
    // calls it first.
    static void prepareThread();
};
