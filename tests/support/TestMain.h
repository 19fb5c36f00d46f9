#pragma once

// Entry points for test executables. Each refuses to run outside the
// temporary home that run-test makes, so no test can reach the real user's
// settings, accounts or caches.

#include "Waits.h"

#include <QString>
#include <QTest>

namespace TestSupport {

// Aborts the process unless HOME and the XDG folders lie in the test sandbox.
void requireSandbox();

// Records in the settings under `configHome` (by default this process's) that
// the first-run wizard was completed here, as for a user who has used the
// program before: a program started afterwards goes straight to its window.
void completeOnboarding(const QString &configHome = QString());

// A file's bytes; an unreadable or missing file gives none.
QByteArray fileContents(const QString &path);

// Every file under the test's folders (settings written out first), in one
// piece: what a secret must never be found in.
QByteArray everythingWritten();

} // namespace TestSupport

#define TAVELO_TEST_GUILESS_MAIN(TestObject)                                                                 \
    static const bool tavelo_sandbox_checked_ = (TestSupport::requireSandbox(), true);                       \
    QTEST_GUILESS_MAIN(TestObject)

#define TAVELO_TEST_MAIN(TestObject)                                                                         \
    static const bool tavelo_sandbox_checked_ = (TestSupport::requireSandbox(), true);                       \
    QTEST_MAIN(TestObject)
