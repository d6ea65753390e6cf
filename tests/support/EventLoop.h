#pragma once
// Helpers for tests that wait on the real event loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <functional>

namespace quillet::test {

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(1);
    }
    return true;
}

// Lets queued work, zero-delay timers and deferred deletions run.
inline void settle(int milliseconds = 0)
{
    // A few passes even for no time at all: a zero-delay timer may post more work.
    QDeadlineTimer deadline(milliseconds);
    int passes = 0;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (++passes < 4 || !deadline.hasExpired());
}

} // namespace quillet::test
