// SPDX-License-Identifier: GPL-3.0-or-later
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

// A file poppler had to repair is served by one document: reading every page's facts in the
// background shares it with renders, and each page is read once.
TEST(PdfEngine, PageFactsReadInTheBackgroundShareARepairedFilesOnlyDocumentWithRenders)
{
    QByteArray pdf = makeNumberedPdf(300);
    // The first object's entry in the cross-reference table points nowhere.
    const qsizetype entry = pdf.indexOf(" 00000 n", pdf.lastIndexOf("\nxref\n")) - 10;
    pdf.replace(entry, 10, "0000000001");
    const std::shared_ptr<PdfEngine> engine = PdfEngine::create(PdfSource::fromMemory(pdf));
    ASSERT_TRUE(engine);
    ASSERT_EQ(engine->pageCount(), 300);
    EXPECT_FALSE(engine->knownPageInfo(299));

    std::thread reader([&engine] { engine->readPageInfos(0, 300); });
    std::thread secondReader([&engine] { engine->readPageInfos(100, 200); });
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(engine->render(i * 50, 0, 36, 36).isNull());
    reader.join();
    secondReader.join();
    EXPECT_EQ(engine->instanceCount(), 1);
    for (int i = 0; i < engine->pageCount(); ++i) {
        const std::optional<PdfEngine::PageInfo> info = engine->knownPageInfo(i);
        ASSERT_TRUE(info) << i;
        EXPECT_FALSE(info->size.isEmpty()) << i;
    }
}
