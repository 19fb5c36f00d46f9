#pragma once

// The call stack where the last C++ exception of this thread was thrown. An
// exception caught far from its origin (by the guarded event dispatch) has
// lost that stack by the time it is caught, so it is taken at the throw.

#include <QStringList>

namespace ThrowSite {

// Readable frames of the last throw on this thread, innermost first; empty
// when nothing was thrown yet.
QStringList lastStack();
// Readable frames of the calling point, innermost first.
QStringList currentStack(int skip = 0);
// "_ZN3fooEv" -> "foo()", and the rest of a backtrace_symbols line kept.
QString readableFrame(const char *symbol);

} // namespace ThrowSite
