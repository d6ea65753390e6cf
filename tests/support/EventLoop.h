// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for tests that wait on the real event loop.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QThreadPool>
#include <functional>

namespace quillet::test {

namespace detail {
inline void runOnePass()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // processEvents leaves deleteLater() of its own loop level alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace detail

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        detail::runOnePass();
        QTest::qSleep(1);
    }
    return true;
}

// Lets what is already queued run: posted calls, zero-delay timers (and what they post in turn,
// a few levels deep) and deferred deletions. Waits for nothing that takes time.
inline void processPendingEvents()
{
    for (int pass = 0; pass < 4; ++pass)
        detail::runOnePass();
}

// Waits for every job of the global thread pool, lets what they handed back run, and goes on
// while that started more jobs.
inline void finishPoolWork()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    do {
        pool->waitForDone();
        processPendingEvents();
    } while (pool->activeThreadCount() > 0);
}

// Runs the event loop for the whole time, for tests that prove something does not happen
// within it.
inline void expectQuietFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    do
        detail::runOnePass();
    while (!deadline.hasExpired());
    processPendingEvents();
}

} // namespace quillet::test
