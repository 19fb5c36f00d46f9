#pragma once

// Entry points for test executables. Each refuses to run outside the
// temporary home that run-test makes, so no test can reach the real user's
// settings, accounts or caches.

#include <QTest>

namespace TestSupport {

// Aborts the process unless HOME and the XDG folders lie in the test sandbox.
void requireSandbox();

} // namespace TestSupport

#define TAVELO_TEST_GUILESS_MAIN(TestObject)                                                                 \
    static const bool tavelo_sandbox_checked_ = (TestSupport::requireSandbox(), true);                       \
    QTEST_GUILESS_MAIN(TestObject)

#define TAVELO_TEST_MAIN(TestObject)                                                                         \
    static const bool tavelo_sandbox_checked_ = (TestSupport::requireSandbox(), true);                       \
    QTEST_MAIN(TestObject)
