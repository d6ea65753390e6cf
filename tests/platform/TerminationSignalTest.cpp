// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignal.h"
#include "support/EventLoop.h"

#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace quillet;

// Sends real SIGTERM signals to the test process and checks that they surface as a Qt signal once
// the event loop runs. The inner block ends the watcher's life before the default action is
// checked.
TEST(TerminationSignal, SigtermBecomesOneSignalOnTheEventLoopInsteadOfEndingTheProcess)
{
    {
        TerminationSignal termination;
        // Must stop the test on failure, since an unhandled SIGTERM would end the process.
        ASSERT_TRUE(termination.isWatching());
        QSignalSpy received(&termination, &TerminationSignal::received);
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGTERM);
        EXPECT_EQ(received.count(), 0) << "nothing runs inside the handler";
        ASSERT_TRUE(test::waitUntil([&] { return received.count() >= 1; }));
        test::expectQuietFor(50);
        EXPECT_LE(received.count(), 2);
        ::kill(::getpid(), SIGTERM);
        EXPECT_TRUE(test::waitUntil([&] { return received.count() >= 2; })) << "it keeps watching";
    }
    // Gone, it leaves SIGTERM its default action.
    struct sigaction action {};
    // A null new action only queries the current one.
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}
