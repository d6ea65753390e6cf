// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ParallelFor.h"

#include "platform/BackgroundWork.h"

#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quillet {

namespace {

struct Batch {
    explicit Batch(int count, std::function<void(int)> work)
        : count(count)
        , work(std::move(work))
    {
    }
    const int count;
    const std::function<void(int)> work;
    std::atomic<int> next { 0 };
    // A standard mutex rather than a Qt semaphore, so that the thread sanitizer sees each item's
    // writes reach the caller.
    std::mutex mutex;
    std::condition_variable progressed;
    int done = 0;

    void run()
    {
        for (int i = next++; i < count; i = next++) {
            work(i);
            const std::lock_guard lock(mutex);
            if (++done == count)
                progressed.notify_one();
        }
    }

    void waitForAll()
    {
        std::unique_lock lock(mutex);
        progressed.wait(lock, [this] { return done == count; });
    }
};

} // namespace

void parallelFor(int count, const std::function<void(int)>& work, int maxHelpers, QThreadPool* pool)
{
    if (count <= 0)
        return;
    // Helpers that start after the caller has taken every item find nothing and leave; the batch
    // is shared so they never touch a finished call's stack.
    auto batch = std::make_shared<Batch>(count, work);
    int helpers = std::min(QThread::idealThreadCount() - 1, count - 1);
    if (maxHelpers >= 0)
        helpers = std::min(helpers, maxHelpers);
    for (int i = 0; i < helpers; ++i)
        BackgroundWork::start([batch] { batch->run(); }, pool);
    batch->run();
    batch->waitForAll();
}

} // namespace quillet
