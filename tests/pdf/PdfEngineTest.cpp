#include "pdf/PdfEngine.h"
#include "pdf/PdfSource.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace quillet;
using namespace quillet::test;

TEST(PdfEngine, ABurstOfParallelRendersLeavesFewDocumentsAndIdleTrimsToOne)
{
    const std::shared_ptr<PdfEngine> engine = PdfEngine::create(PdfSource::fromMemory(makeNumberedPdf(8)));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->instanceCount(), 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&engine, t] {
            for (int i = 0; i < 4; ++i)
                EXPECT_FALSE(engine->render((t + i) % 8, 0, 72, 72).isNull());
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(engine->renderCount(), 24);
    EXPECT_GE(engine->instanceCount(), 1);
    EXPECT_LE(engine->instanceCount(), 2);
    engine->releaseIdleInstances();
    EXPECT_EQ(engine->instanceCount(), 1);
    // What is left still renders.
    EXPECT_FALSE(engine->render(7, 90, 72, 72).isNull());
}
