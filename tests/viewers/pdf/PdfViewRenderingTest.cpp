// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfRenderBudget.h"
#include "viewers/pdf/PdfView.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"

#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// The most renders that were running at once, seen at each render's end.
struct ConcurrencyWatch {
    ConcurrencyWatch()
    {
        connection = QObject::connect(&PdfRenderBudget::shared(), &PdfRenderBudget::released, [this] {
            peak = std::max(peak, PdfRenderBudget::shared().renderCount() + 1);
        });
    }
    ~ConcurrencyWatch() { QObject::disconnect(connection); }
    QMetaObject::Connection connection;
    int peak = 0;
};

bool pageIsPainted(const QImage& shot, const QRectF& pageInViewport)
{
    // The photo covers the page; a page still waiting for its render is plain white.
    const QRect area = pageInViewport.toAlignedRect().intersected(shot.rect()).adjusted(4, 4, -4, -4);
    if (area.isEmpty())
        return true;
    int coloured = 0;
    for (int y = area.top(); y < area.bottom(); y += 7)
        for (int x = area.left(); x < area.right(); x += 7)
            coloured += shot.pixel(x, y) != qRgb(255, 255, 255);
    return coloured > 0;
}

struct ShownPhotos {
    explicit ShownPhotos(int pages, double scale)
        : document(PdfDocument::fromData(makePhotoPdf(pages)))
    {
        view.resize(600, 800);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setDocument(document);
        view.setScaleFactor(scale);
        view.goToPage(0);
    }
    // Until every render asked for is back, those ahead of the scroll included.
    bool waitForRenders() const
    {
        processPendingEvents();
        return waitUntil([this] { return view.pendingRenderCount() == 0 && PdfRenderBudget::shared().renderCount() == 0; }, 10000);
    }
    bool everyVisiblePageIsPainted() const
    {
        const QImage shot = view.viewport()->grab().toImage();
        const QPointF origin = -view.visibleRect().topLeft();
        for (int page = 0; page < document->pageCount(); ++page) {
            const QRectF rect = view.pageRect(page).translated(origin);
            if (rect.intersects(QRectF(shot.rect())) && !pageIsPainted(shot, rect))
                return false;
        }
        return true;
    }

    std::shared_ptr<PdfDocument> document;
    PdfView view;
};

} // namespace

TEST(PdfViewRendering, ATinyBudgetStillRendersEveryPageOneAtATime)
{
    struct Case {
        qint64 budget;
        bool oneAtATime;
    };
    // The default budget runs several small page renders at once, or the check below would
    // prove nothing.
    for (const Case c : {Case{PdfRenderBudget::defaultBytes, false}, Case{1, true}}) {
        PdfRenderBudget::shared().setLimit(c.budget);
        const auto restore = qScopeGuard([] { PdfRenderBudget::shared().setLimit(PdfRenderBudget::defaultBytes); });
        ConcurrencyWatch watch;
        ShownPhotos shown(8, 0.2);
        ASSERT_TRUE(shown.waitForRenders());
        ASSERT_TRUE(waitUntil([&] { return shown.everyVisiblePageIsPainted(); })) << c.budget;
        EXPECT_EQ(watch.peak == 1, c.oneAtATime) << c.budget << " peak " << watch.peak;
        EXPECT_EQ(PdfRenderBudget::shared().reserved(), 0);
    }
}

TEST(PdfViewRendering, APagesTilesComeFromOneRenderOfIt)
{
    // At this zoom the page is cut into many tiles, and the screen and the one below it fall on
    // the first page alone.
    ShownPhotos shown(2, 4.0);
    const std::shared_ptr<const PdfEngine> engine = shown.document->engine();
    const int before = engine->renderCount();
    shown.view.goToPage(0);
    ASSERT_TRUE(shown.waitForRenders());
    EXPECT_TRUE(shown.everyVisiblePageIsPainted());
    EXPECT_EQ(engine->renderCount() - before, 1);

    // Idle for a while, the engine keeps a single poppler document.
    EXPECT_TRUE(waitUntil([&] { return engine->instanceCount() == 1; }, PdfView::idleTrimMs + 3000));
}

// Every page's text extracted for a search, each worker with a poppler document of its own: once
// the view shows the matches and is idle, the engine is back to one.
TEST(PdfViewRendering, AfterASearchTheIdleViewLeavesTheEngineOneDocument)
{
    QList<QStringList> pages;
    for (int i = 0; i < 40; ++i)
        pages.append({ QStringLiteral("page %1 of forty").arg(i + 1) });
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(makePdf(pages));
    ASSERT_TRUE(document);
    PdfView view;
    view.resize(600, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDocument(document);
    ASSERT_TRUE(waitUntil([&] { return view.pendingRenderCount() == 0; }, 10000));
    document->extractAllText();
    view.setHighlightedSelections(document->findString("forty"));
    EXPECT_EQ(view.highlightedSelections().size(), 40);
    EXPECT_TRUE(waitUntil([&] { return document->engine()->instanceCount() == 1; }, PdfView::idleTrimMs + 3000));
}
