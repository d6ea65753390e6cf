// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfThumbnailStrip.h"
#include "platform/SystemColors.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"
#include "support/PdfFixtures.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

// Three calls meet here: cellRect gives a page's place in the strip's whole scrolled content,
// pageAt and mouse clicks take viewport points, and the vertical scroll value converts between
// them.
TEST(PdfThumbnailStrip, ClickMovesTheViewAndMarksTheCurrentPage)
{
    PdfView view;
    view.resize(500, 600);
    view.show();
    view.setDocument(PdfDocument::fromData(makeNumberedPdf(8)));
    PdfThumbnailStrip strip;
    strip.resize(140, 500);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.setPdfView(&view);

    // Pages count from zero, so cell 2 is the third page. Its centre is used as a viewport point
    // without a scroll correction, which works only while the strip stands at its top.
    const QRect third = strip.cellRect(2);
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    EXPECT_EQ(view.currentPageIndex(), 2);
    // A click in the margin beside the cells hits no page and must leave the current page alone.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(view.currentPageIndex(), 2);

    // Going far down in the view scrolls the strip to that page's thumbnail.
    view.goToPage(7);
    const QRect last = strip.cellRect(7);
    EXPECT_EQ(strip.pageAt(last.center() - QPoint(0, strip.verticalScrollBar()->value())), 7);

    // Thumbnails arrive drawn, framed by the accent colour on the current page.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage shot = strip.viewport()->grab().toImage();
        // Thumbnails come in later, so each poll grabs afresh. The sample is 54 by 38 pixels
        // inside the cell's top left corner, and more than 5 of those 2052 pixels darker than 245
        // count as a drawn page.
        const QPoint topLeft = last.topLeft() - QPoint(0, strip.verticalScrollBar()->value());
        int ink = 0;
        for (int y = topLeft.y() + 2; y < topLeft.y() + 40; ++y)
            for (int x = topLeft.x() + 6; x < topLeft.x() + 60; ++x)
                ink += qGray(shot.pixel(x, y)) < 245;
        return ink > 5;
    }, 10000));
    const QImage shot = strip.viewport()->grab().toImage();
    // The frame lies outside the cell, so the sample is taken 2 pixels above its top edge.
    const QPoint frame = last.topLeft() - QPoint(0, strip.verticalScrollBar()->value()) + QPoint(50, -2);
    EXPECT_EQ(shot.pixelColor(frame).rgb(), SystemColors::accent().rgb());
    EXPECT_EQ(shot.pixelColor(1, 1).rgb(), SystemColors::controlBackground().rgb());
}

TEST(PdfThumbnailStrip, FollowsTheDocumentOfItsView)
{
    PdfView view;
    PdfThumbnailStrip strip;
    strip.setPdfView(&view);
    // Without a document a cell can still be asked for, but no page is found there.
    EXPECT_EQ(strip.pageAt(strip.cellRect(0).center()), -1);
    view.setDocument(PdfDocument::fromData(makeNumberedPdf(3)));
    EXPECT_EQ(strip.pageAt(strip.cellRect(1).center()), 1);
    // With three pages, index 3 is one past the last.
    EXPECT_EQ(strip.pageAt(strip.cellRect(3).center()), -1);
    strip.setPdfView(nullptr);
    EXPECT_EQ(strip.pdfView(), nullptr);
    EXPECT_EQ(strip.pageAt(strip.cellRect(0).center()), -1);
}

TEST(PdfThumbnailStrip, AWhitePageStandsOutFromTheStripsBackground)
{
    PdfView view;
    view.resize(500, 600);
    view.show();
    view.setDocument(PdfDocument::fromData(makeNumberedPdf(3)));
    PdfThumbnailStrip strip;
    strip.resize(140, 500);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.setPdfView(&view);

    // Across the middle of the second page, which is not the current one and has no text there:
    // its outline is the only thing that tells the page from the background.
    const QRect second = strip.cellRect(1);
    // Row pixels darker than 235 can only be the outline, whose left and right sides give the two
    // expected.
    const QImage shot = strip.viewport()->grab().toImage();
    int edges = 0;
    for (int x = second.left(); x <= second.right(); ++x)
        edges += qGray(shot.pixel(x, second.center().y())) < 235;
    EXPECT_GE(edges, 2);
}
