#pragma once

// Waits for what must happen, all stretched by one factor: on a loaded
// two-core machine a page, a bus reply or a second process may take several
// times as long as on a desktop, and a long wait costs nothing once the
// condition holds. The toolkit's QTRY_ macros are redefined here to use it;
// checks that something did not happen keep their barriers and are not
// touched.
//
// The factor is TAVELO_TEST_TIME_FACTOR (a whole number, 1 to 20; the test
// harness sets it, 1 where it is unset).

#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <chrono>

namespace TestSupport {

int timeFactor();

inline std::chrono::milliseconds scaledWait(std::chrono::milliseconds wait)
{
    return wait * timeFactor();
}

inline std::chrono::milliseconds scaledWait(int milliseconds)
{
    return scaledWait(std::chrono::milliseconds(milliseconds));
}

template<typename Rep, typename Period>
std::chrono::milliseconds scaledWait(std::chrono::duration<Rep, Period> wait)
{
    return scaledWait(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
}

// Runs the event loop until `condition` holds, the test has failed, or
// `timeout` (already scaled) has passed; whether it holds.
template<typename Condition> bool waitUntil(Condition &&condition, std::chrono::milliseconds timeout)
{
    if (condition())
        return true;
    QTest::qWait(0);
    const QDeadlineTimer deadline(timeout.count());
    // Short waits are looked at more often, as the toolkit's own loop does.
    const qint64 step = std::clamp<qint64>(timeout.count() / 7 + 1, 1, 50);
    for (;;) {
        if (condition())
            return true;
        if (QTest::runningTest() && QTest::currentTestFailed())
            return false;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(std::min(step, std::max<qint64>(1, deadline.remainingTime()))));
    }
}

} // namespace TestSupport

#define TAVELO_WAIT_UNTIL(condition, timeout)                                                                \
    TestSupport::waitUntil([&]() -> bool { return bool(condition); }, TestSupport::scaledWait(timeout))

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                              \
    do {                                                                                                     \
        TAVELO_WAIT_UNTIL(expr, timeout);                                                                    \
        QVERIFY(expr);                                                                                       \
    } while (false)

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#undef QTRY_VERIFY2_WITH_TIMEOUT
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                          \
    do {                                                                                                     \
        TAVELO_WAIT_UNTIL(expr, timeout);                                                                    \
        QVERIFY2(expr, messageExpression);                                                                   \
    } while (false)

#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 5000)

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                                   \
    do {                                                                                                     \
        TAVELO_WAIT_UNTIL((expr) == (expected), timeout);                                                    \
        QCOMPARE(expr, expected);                                                                            \
    } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 5000)
