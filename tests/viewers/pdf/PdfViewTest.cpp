// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfView.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfRenderBudget.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// A view on screen with its document set and its scale still automatic, the common start of most
// tests here. Tests that need a fixed scale set it themselves.
struct ShownView {
    explicit ShownView(int pages, QSize size = QSize(600, 800))
        : ShownView(PdfDocument::fromData(makeNumberedPdf(pages)), size)
    {
    }
    // The argument is moved into the member, so the body must use document and not shown. The view
    // is sized and shown before it gets the document, so that the first layout already has the
    // real viewport to fit.
    ShownView(std::shared_ptr<PdfDocument> shown, QSize size)
        : document(std::move(shown))
    {
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setDocument(document);
    }
    bool waitForRenders() const
    {
        return QTest::qWaitFor([this] { return view.pendingRenderCount() == 0; }, 10000);
    }
    QPointF viewportCentre() const { return QPointF(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0); }

    // Declared before the view, so that the view is destroyed first and this reference to the
    // document is still held then.
    std::shared_ptr<PdfDocument> document;
    PdfView view;
};

// Counts pixels with a grey value below 100, which takes in black text but not white paper. The
// area is clipped to the image, so one that lies wholly outside gives 0. QRect's right and bottom
// are the last pixels inside, hence the inclusive loops.
int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += qGray(image.pixel(x, y)) < 100;
    return count;
}

} // namespace

TEST(PdfView, AutoScaleFitsTheWidthUntilAScaleIsSet)
{
    ShownView shown(3);
    PdfView& view = shown.view;
    ASSERT_TRUE(view.autoScales());
    const double width = shown.document->page(0)->bounds().width();
    // One page gap is left free on either side of the page, and the rest of the viewport's width
    // is shared out over the page's width in points.
    EXPECT_NEAR(view.scaleFactor(), (view.viewport()->width() - 2 * PdfView::pageGap) / width, 1e-6);

    view.setScaleFactor(1.5);
    EXPECT_FALSE(view.autoScales());
    // A resize would change an automatic scale; one that was set has to survive it.
    view.resize(900, 800);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1.5);
}

TEST(PdfView, ScaleIsClampedAndZoomStepsAreFixed)
{
    ShownView shown(2);
    PdfView& view = shown.view;
    struct Case {
        double asked;
        double expected;
    };
    // Values beyond either end go to the nearest limit, a negative one included, and 2 shows that
    // a value within the limits is kept as it is.
    for (const Case c : { Case { 100, view.maxScaleFactor() }, Case { 0.001, view.minScaleFactor() }, Case { -3, view.minScaleFactor() },
                          Case { 2, 2 } }) {
        view.setScaleFactor(c.asked);
        EXPECT_DOUBLE_EQ(view.scaleFactor(), c.expected) << c.asked;
    }
    view.setScaleFactor(1);
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.scaleFactor(), PdfView::zoomStep);
    view.zoomOut();
    view.zoomOut();
    // Steps multiply instead of adding: from 1, one step in and one out return to 1, and the
    // second step out gives 1 / zoomStep.
    EXPECT_DOUBLE_EQ(view.scaleFactor(), 1 / PdfView::zoomStep);
    view.setScaleFactor(view.maxScaleFactor());
    view.zoomIn();
    // A step that would pass the upper limit stays on it.
    EXPECT_DOUBLE_EQ(view.scaleFactor(), view.maxScaleFactor());

    // Size to fit shows the whole page.
    view.setScaleFactor(view.scaleFactorForSizeToFit());
    const QRectF page = view.pageRect(view.currentPageIndex());
    // Both directions are checked, since the page has to fit by its tighter side. The 0.01 allows
    // for rounding.
    EXPECT_LE(page.height(), view.viewport()->height() - 2 * PdfView::pageGap + 0.01);
    EXPECT_LE(page.width(), view.viewport()->width() - 2 * PdfView::pageGap + 0.01);
}

TEST(PdfView, GoingToAPageMakesItCurrentAndAnnouncesItOnce)
{
    ShownView shown(12);
    PdfView& view = shown.view;
    EXPECT_EQ(view.currentPageIndex(), 0);
    EXPECT_EQ(view.currentPage(), shown.document->page(0));
    // Created once the document is set, so that only the page changes made below are counted.
    QSignalSpy spy(&view, &PdfView::currentPageChanged);

    view.goToPage(5);
    EXPECT_EQ(view.currentPageIndex(), 5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 5);
    // The page's top comes to rest one page gap below the top of the view.
    EXPECT_NEAR(view.visibleRect().top(), view.pageRect(5).top() - PdfView::pageGap, 1);

    // The page already shown, the index one past the last (11 is the last of 12) and a negative
    // index are all ignored: no move and no signal.
    view.goToPage(5);
    view.goToPage(12);
    view.goToPage(-1);
    EXPECT_EQ(spy.count(), 1);

    // The last page stays current although the column ends before it reaches the top.
    view.goToPage(11);
    EXPECT_EQ(view.currentPageIndex(), 11);

    // Scrolling by hand follows the page at the centre.
    spy.clear();
    // Scroll values share the column's coordinates, so the page's centre less half the viewport's
    // height puts that centre in the middle of the view.
    view.verticalScrollBar()->setValue(int(view.pageRect(2).center().y() - view.viewport()->height() / 2.0));
    EXPECT_EQ(view.currentPageIndex(), 2);
    EXPECT_EQ(spy.count(), 1);
}

TEST(PdfView, ResizingAnAutoScaledViewKeepsThePageAtTheTop)
{
    // Page 0 covers the start of the column, where the scroll position cannot go below zero, and
    // page 3 a place whose offset grows with the scale. Going from 160 to 600 pixels wide changes
    // the scale a great deal, so a scroll value merely kept would land on another page.
    for (int top : {0, 3}) {
        ShownView shown(12, QSize(160, 120));
        PdfView& view = shown.view;
        view.goToPage(top);
        view.resize(600, 800);
        EXPECT_EQ(view.currentPageIndex(), top);
        EXPECT_NEAR(view.visibleRect().top(), std::max(0.0, view.pageRect(top).top() - PdfView::pageGap), 2) << top;
    }
}

TEST(PdfView, AFittedPageStaysFittedWhenTheViewResizesUntilTheUserZooms)
{
    // A sidebar coming in narrows the view: the fitted page narrows with it, on the same page.
    ShownView shown(12, QSize(900, 800));
    PdfView& view = shown.view;
    view.goToPage(3);
    // The fitted scale goes in through the same call as any other, yet it must go on following the
    // view's size, unlike the 1.5 set in the automatic scale test.
    view.setScaleFactor(view.scaleFactorForSizeToFit());
    view.resize(500, 800);
    // The right side is worked out after the resize, so this compares with the fit for the new
    // width.
    EXPECT_DOUBLE_EQ(view.scaleFactor(), view.scaleFactorForSizeToFit());
    EXPECT_LE(view.pageRect(3).width(), view.viewport()->width() - 2 * PdfView::pageGap + 0.01);
    EXPECT_EQ(view.currentPageIndex(), 3);

    // Once zoomed by hand the scale is the user's.
    view.zoomIn();
    // Zooming ends the fitting, so this scale has to come through the next resize unchanged.
    const double zoomed = view.scaleFactor();
    view.resize(700, 800);
    EXPECT_DOUBLE_EQ(view.scaleFactor(), zoomed);
}

TEST(PdfView, ConvertsViewPointsToPageSpace)
{
    ShownView shown(6);
    PdfView& view = shown.view;
    view.setScaleFactor(2);
    // The destination's point goes to the centre of the view, which is why the centre is read back
    // below as (300, 400).
    view.goToDestination(3, QPointF(300, 400));
    EXPECT_EQ(view.currentPageIndex(), 3);
    const PdfPageView::PagePoint centre = view.visibleCentreInPageSpace();
    EXPECT_EQ(centre.pageIndex, 3);
    EXPECT_NEAR(centre.point.x(), 300, 1);
    EXPECT_NEAR(centre.point.y(), 400, 1);

    // 20 view pixels further right at scale 2 are 10 points.
    const PdfPageView::PagePoint right = view.convertToPageSpace(shown.viewportCentre() + QPointF(20, 0));
    EXPECT_EQ(right.pageIndex, 3);
    EXPECT_NEAR(right.point.x() - centre.point.x(), 10, 0.01);

    // A point in the gap above a page belongs to the nearest page.
    const QRectF page = view.pageRect(3);
    // One pixel less than half the gap above the page, so page 3 is just nearer than page 2.
    // Taking off the visible origin turns the column position into the viewport point the
    // conversion expects.
    const QPointF gapAbove = page.topLeft() - view.visibleRect().topLeft() - QPointF(0, PdfView::pageGap / 2 - 1);
    EXPECT_EQ(view.convertToPageSpace(gapAbove).pageIndex, 3);

    // Zooming keeps the point at the centre where it was.
    view.zoomIn();
    EXPECT_NEAR(view.visibleCentreInPageSpace().point.x(), 300, 1);
    EXPECT_NEAR(view.visibleCentreInPageSpace().point.y(), 400, 1);
}

TEST(PdfView, RelayoutAfterRotationTurnsThePageRects)
{
    ShownView shown(3);
    PdfView& view = shown.view;
    view.setScaleFactor(1);
    view.goToPage(1);
    const QSizeF before = view.pageRect(1).size();
    QSignalSpy layout(&view, &PdfView::layoutChanged);

    // Turns each page by a quarter from whatever rotation it has, which swaps its displayed width
    // and height.
    for (int i = 0; i < shown.document->pageCount(); ++i)
        shown.document->page(i)->setRotation(shown.document->page(i)->rotation() + 90);
    view.layoutDocumentView();
    // The spy was listening during the rotations too, so a count of one means that turning pages
    // does not lay out the column by itself; the explicit call does it once for all of them.
    EXPECT_EQ(layout.count(), 1);
    EXPECT_NEAR(view.pageRect(1).width(), before.height(), 0.01);
    EXPECT_NEAR(view.pageRect(1).height(), before.width(), 0.01);
    EXPECT_EQ(view.currentPageIndex(), 1);
    EXPECT_GT(view.pageRect(1).top(), view.pageRect(0).bottom());
}

// Past the first pages, a page is laid out before its size is read, at the size of the page
// before it; once read, the column is right and the page in view stays in view.
TEST(PdfView, PagesLaidOutBeforeTheirSizesAreReadAreCorrectedKeepingThePageInView)
{
    // Pages 40 to 59 are turned. Page 40 follows an upright page, so a size taken over from the
    // page before is wrong from there on, and page 50 lies well inside that stretch.
    QList<int> rotations(60, -1);
    for (int i = 40; i < 60; ++i)
        rotations[i] = 90; // landscape from here on
    ShownView shown(PdfDocument::fromData(withStoredRotation(makeNumberedPdf(60), rotations)), QSize(600, 800));
    ASSERT_TRUE(shown.document);
    PdfView& view = shown.view;
    const std::shared_ptr<PdfDocument>& document = shown.document;
    view.setScaleFactor(0.5);
    view.goToPage(50);

    // Compares every page's rectangle with its real displayed size at the current scale, and gives
    // up at the first page that is off in width or height.
    auto columnIsRight = [&] {
        for (int i = 0; i < document->pageCount(); ++i)
            if (std::abs(view.pageRect(i).width() - document->page(i)->displayedSize().width() * view.scaleFactor()) > 0.01
                || std::abs(view.pageRect(i).height() - document->page(i)->displayedSize().height() * view.scaleFactor()) > 0.01)
                return false;
        return true;
    };
    // Sizes are read after the first layout, so the column becomes right only while events are
    // being processed.
    ASSERT_TRUE(QTest::qWaitFor(columnIsRight, 10000));
    EXPECT_GT(view.pageRect(50).width(), view.pageRect(50).height());
    EXPECT_EQ(view.currentPageIndex(), 50);
    // Pages 40 to 49 get lower once their sizes are known, which moves page 50 up the column. The
    // scroll position has to move with it, or the view would show a later page.
    EXPECT_TRUE(view.visibleRect().intersects(view.pageRect(50)));
    for (int i = 1; i < document->pageCount(); ++i)
        EXPECT_NEAR(view.pageRect(i).top(), view.pageRect(i - 1).bottom() + PdfView::pageGap, 0.01);
}

TEST(PdfView, RendersVisiblePagesAtTheCurrentZoom)
{
    auto document = PdfDocument::fromData(makePdf({ { "XXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXX" }, { "two" } }));
    PdfView view;
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setDocument(document);
    view.setScaleFactor(1);
    // With both scroll bars at zero the view shows the top left of the column, where the text is.
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    // The page's place in the viewport, moved in from its corner by 40 and 30 pixels to where the
    // text begins. Only a patch of 200 by 60 from there is counted.
    const QRect textArea = view.pageRect(0).translated(-view.visibleRect().topLeft()).toRect().adjusted(40, 30, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return darkPixels(view.viewport()->grab().toImage(), QRect(textArea.topLeft(), QSize(200, 60))) > 100;
    }, 10000));

    // A document swapped in mid-render never shows the old pages.
    view.setScaleFactor(2);
    // The zoom just before asks for new renders of the old pages, so the swap comes while they are
    // under way. The new page has no text, so dark pixels on it could only be the old page's.
    view.setDocument(PdfDocument::fromData(makePdf({ { "" } })));
    // Until the old pages' renders are back (and dropped) and the new page's are in.
    processPendingEvents();
    // The view's own count and the shared budget's must both be zero, since the budget is not tied
    // to this view or its present document.
    ASSERT_TRUE(waitUntil([&] { return view.pendingRenderCount() == 0 && PdfRenderBudget::shared().renderCount() == 0; }, 10000));
    const QImage blank = view.viewport()->grab().toImage();
    // Two pixels in from each side, so that the page's edge is not counted as ink.
    const QRect page = view.pageRect(0).translated(-view.visibleRect().topLeft()).toRect().adjusted(2, 2, -2, -2);
    EXPECT_EQ(darkPixels(blank, page), 0);
}

// A window's first frame of a document waits for the visible page already rendering, instead of
// showing it blank and painting it again once the render is handed back.
TEST(PdfView, TheFirstFrameOfADocumentShowsTheVisiblePageAlreadyRendering)
{
    auto document = PdfDocument::fromData(makePdf({ { "XXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXX" } }));
    PdfView view;
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Holding renders back lets the document, scale and scroll position be settled first, so the
    // first render asked for is already the one this test needs.
    view.setRendersHeld(true);
    view.setDocument(document);
    view.setScaleFactor(1);
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    const QRect textArea = view.pageRect(0).translated(-view.visibleRect().topLeft()).toRect().adjusted(40, 30, 0, 0);
    view.setRendersHeld(false);
    // Waits only until a render has been asked for, not until it is done: the grab below must be
    // what waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.pendingRenderCount() > 0; }, 10000));
    // Painted before the finished render could come back through the event loop.
    EXPECT_GT(darkPixels(view.viewport()->grab().toImage(), QRect(textArea.topLeft(), QSize(200, 60))), 100);
}

TEST(PdfView, ScrollsTheCurrentSelectionIntoView)
{
    ShownView shown(20);
    PdfView& view = shown.view;
    // The text counts pages from 1, so "Page 17" is on the page with index 16, and it occurs once
    // in the 20 pages.
    const QList<PdfSelection> matches = shown.document->findString("Page 17");
    ASSERT_EQ(matches.size(), 1);
    view.setHighlightedSelections(matches);
    view.setCurrentSelection(matches.first(), true);
    view.scrollSelectionToVisible();
    const QRectF rect = matches.first().bounds();
    // The match's bounds are in page points. Scaled and moved by the page's corner they become a
    // column rectangle, which is what visibleRect can be compared with.
    const QRectF inColumn(view.pageRect(16).topLeft() + rect.topLeft() * view.scaleFactor(), rect.size() * view.scaleFactor());
    EXPECT_TRUE(view.visibleRect().contains(inColumn));
    EXPECT_EQ(view.currentPageIndex(), 16);

    view.setCurrentSelection(std::nullopt, false);
    EXPECT_FALSE(view.currentSelection());
    // The highlights set above are still there at this point, as only the current selection was
    // cleared. Taking the document away has to drop them, and the current page becomes -1 and
    // null.
    view.setDocument(nullptr);
    EXPECT_EQ(view.currentPageIndex(), -1);
    EXPECT_EQ(view.currentPage(), nullptr);
    EXPECT_TRUE(view.highlightedSelections().isEmpty());
}
