// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BackgroundWork.h"
#include "support/EventLoop.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace quillet;

// Sends jobs to pool threads and checks where, when and whether their results come back. A result
// is posted to the main thread and waits there until events are processed, so a test chooses the
// moment of delivery, and can delete the receiver or supersede the job before it. A ticket ties a
// job to a generation, and moving the generation on makes the ticket stale. Semaphores hold a job
// at a known point where the order of the two threads matters.
TEST(BackgroundWork, TheJobRunsOffTheMainThreadAndItsResultComesBackOnItAfterWhatTheJobPostedFirst)
{
    QObject receiver;
    QThread* const main = QThread::currentThread();
    std::atomic<QThread*> jobThread = nullptr;
    QStringList arrived;
    const QPointer<QObject> early(&receiver);
    BackgroundWork::run(
        &receiver,
        [&jobThread, &arrived, early] {
            jobThread = QThread::currentThread();
            BackgroundWork::toMainThread(early, [&arrived](QObject*) { arrived.append(QStringLiteral("early")); });
            return 42;
        },
        [&](QObject*, int result) {
            EXPECT_EQ(QThread::currentThread(), main);
            arrived.append(QString::number(result));
        });
    ASSERT_TRUE(test::waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_NE(jobThread.load(), main);
    EXPECT_EQ(arrived, (QStringList{QStringLiteral("early"), QStringLiteral("42")}));
}

TEST(BackgroundWork, AResultNobodyWantsIsDroppedUnlessItIsToBeHandedBackAnyway)
{
    struct Case {
        const char* what;
        bool receiverDeleted;
        bool superseded;
        bool evenWhenGone;
        bool delivered;
        bool withReceiver;
    };
    // The columns follow the fields above. In the last two rows the result is still handed over,
    // but with a null receiver, even where the receiver itself is alive.
    const Case cases[] = {
        {"wanted", false, false, false, true, true},
        {"receiver gone", true, false, false, false, false},
        {"superseded", false, true, false, false, false},
        {"gone, handed back anyway", true, false, true, true, false},
        {"superseded, handed back anyway", false, true, true, true, false},
    };
    for (const Case& c : cases) {
        auto receiver = std::make_unique<QObject>();
        BackgroundWork::Generation generation;
        QThreadPool pool;
        bool delivered = false;
        bool withReceiver = false;
        BackgroundWork::Options options;
        options.pool = &pool;
        options.ticket = generation.next();
        options.evenWhenGone = c.evenWhenGone;
        BackgroundWork::run(
            receiver.get(), [] {},
            [&](QObject* r) {
                delivered = true;
                withReceiver = r != nullptr;
            },
            options);
        // The job has posted its result, which the main thread has not taken yet.
        pool.waitForDone();
        // Both changes come after the job has ended and before its result is taken, so it is the
        // delivery that has to notice them.
        if (c.receiverDeleted)
            receiver.reset();
        if (c.superseded)
            generation.next();
        test::processPendingEvents();
        EXPECT_EQ(delivered, c.delivered) << c.what;
        EXPECT_EQ(withReceiver, c.withReceiver) << c.what;
    }
}

TEST(BackgroundWork, AJobSeesItsGenerationSupersededAndRunsOnThePoolItIsGiven)
{
    QThreadPool own;
    // With a single thread there is no doubt about which pool the job occupies.
    own.setMaxThreadCount(1);
    QObject receiver;
    BackgroundWork::Generation generation;
    const BackgroundWork::Generation::Ticket ticket = generation.next();
    EXPECT_TRUE(generation.hasBegun());
    QSemaphore superseded;
    std::atomic<bool> sawStale = false;
    BackgroundWork::Options options;
    options.pool = &own;
    options.ticket = ticket;
    bool delivered = false;
    BackgroundWork::run(
        &receiver,
        [&] {
            // The job stops here until the generation has been reset, so it reads its ticket after
            // the change and not in a race with it.
            superseded.acquire();
            sawStale = ticket.isStale();
        },
        [&](QObject*) { delivered = true; }, options);
    // A reset both makes the ticket already handed out stale and returns the generation to the
    // state of not having begun.
    generation.reset();
    EXPECT_FALSE(generation.hasBegun());
    // This has to come before the wait for the pool, or the job would hold its thread and the wait
    // would never end.
    superseded.release();
    // Only the given pool's thread runs it: waiting for that pool waits for the job.
    own.waitForDone();
    EXPECT_TRUE(sawStale);
    test::processPendingEvents();
    EXPECT_FALSE(delivered);
}

TEST(BackgroundWork, AFutureGivesTheResultToWhoeverWaitsForIt)
{
    QSemaphore go;
    std::shared_future<QString> answer = BackgroundWork::future([&go] {
        go.acquire();
        return QStringLiteral("done");
    });
    // A timeout shows the job is pending on another thread. Work put off until someone asks for it
    // would report itself as deferred instead.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    go.release();
    EXPECT_EQ(answer.get(), QStringLiteral("done"));
}
