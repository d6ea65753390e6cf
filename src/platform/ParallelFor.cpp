#include "platform/ParallelFor.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <memory>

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
    QSemaphore finished;

    void run()
    {
        for (int i = next++; i < count; i = next++) {
            work(i);
            finished.release();
        }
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
    QThreadPool* helping = pool ? pool : QThreadPool::globalInstance();
    for (int i = 0; i < helpers; ++i)
        helping->start([batch] { batch->run(); });
    batch->run();
    batch->finished.acquire(count);
}

} // namespace quillet
