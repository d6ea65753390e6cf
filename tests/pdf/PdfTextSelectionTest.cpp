// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfDocument.h"
#include "pdf/PdfTextSelection.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Where a piece of the page's text stands, in page space.
QRectF boxOf(const PdfPageText& page, const QString& piece)
{
    // The first occurrence counts, so a piece has to be unique on its page.
    const qsizetype at = page.text.indexOf(piece);
    EXPECT_GE(at, 0) << piece.toStdString();
    // A default rectangle is null, and uniting it with another gives that other one, so the first
    // character's box starts the union.
    QRectF box;
    // The boxes run parallel to the text: the character at index i has its box at index i.
    for (qsizetype i = at; i < at + piece.size(); ++i)
        box = box.united(page.boxes[i]);
    return box;
}

QString textAt(const PdfPageText& page, std::pair<int, int> range)
{
    // The end is exclusive, as everywhere in these tests: "quick" at 4 ends at 9.
    return PdfTextLayout::text(page, range.first, range.second);
}

} // namespace

TEST(PdfTextLayout, PointsBecomeCaretsWordsAndLines)
{
    const std::shared_ptr<PdfDocument> document =
        PdfDocument::fromData(makePdf({{"The quick brown fox", "jumps over the lazy dog."}}));
    ASSERT_TRUE(document);
    const PdfPageText page = document->pageText(0);
    const QRectF quick = boxOf(page, "quick");
    const QRectF lazy = boxOf(page, "lazy");

    // Carets fall between characters, at a line's ends beyond its text, on the nearest line.
    EXPECT_EQ(PdfTextLayout::caretAt(page, quick.topLeft() + QPointF(1, 2)), page.text.indexOf("quick"));
    EXPECT_EQ(PdfTextLayout::caretAt(page, QPointF(0, quick.center().y())), 0);
    // Past the line's end the caret stops after its last character: "fox" starts at 16, so 19,
    // which is still before the line break.
    EXPECT_EQ(PdfTextLayout::caretAt(page, QPointF(500, quick.center().y())), page.text.indexOf("fox") + 3);
    // Only x lies within the word here. The height picks the nearest line, the second, and x then
    // picks the caret in it.
    EXPECT_EQ(PdfTextLayout::caretAt(page, QPointF(lazy.left() + 1, 800)), page.text.indexOf("lazy"));
    EXPECT_EQ(PdfTextLayout::text(page, page.text.indexOf("quick"), page.text.indexOf("lazy") + 4),
              QStringLiteral("quick brown fox\njumps over the lazy"));

    EXPECT_EQ(textAt(page, PdfTextLayout::wordAt(page, quick.center())), QStringLiteral("quick"));
    EXPECT_EQ(textAt(page, PdfTextLayout::wordAt(page, lazy.topLeft() + QPointF(0.5, 1))), QStringLiteral("lazy"));
    EXPECT_EQ(textAt(page, PdfTextLayout::lineAt(page, lazy.center())), QStringLiteral("jumps over the lazy dog."));

    EXPECT_TRUE(PdfTextLayout::isOnText(page, quick.center()));
    EXPECT_FALSE(PdfTextLayout::isOnText(page, QPointF(400, 700)));
    // The range crosses the line break, so it gives one rectangle for each of the two lines.
    const QList<QRectF> lines = PdfTextLayout::rects(page, page.text.indexOf("brown"), page.text.indexOf("over") + 4);
    ASSERT_EQ(lines.size(), 2);
    // Page space grows downwards. The 1 lets neighbouring lines touch or overlap slightly.
    EXPECT_LT(lines[0].bottom(), lines[1].top() + 1);
}

TEST(PdfTextSelection, CoversPagesFromItsStartToItsEndWhicheverWayItWasMade)
{
    // Positions are a page and an offset, and this selection runs from the later one to the
    // earlier. With 40 characters a page it covers 10 to 40 on page 1, all of page 2, and 0 to 5
    // on page 3.
    const PdfTextSelection backwards({3, 5}, {1, 10});
    EXPECT_EQ(backwards.start(), (PdfTextPosition{1, 10}));
    EXPECT_EQ(backwards.rangeOnPage(0, 40), std::nullopt);
    EXPECT_EQ(backwards.rangeOnPage(1, 40), std::pair(10, 40));
    EXPECT_EQ(backwards.rangeOnPage(2, 40), std::pair(0, 40));
    EXPECT_EQ(backwards.rangeOnPage(3, 40), std::pair(0, 5));
    EXPECT_EQ(backwards.rangeOnPage(4, 40), std::nullopt);
    // Equal ends select nothing, so even the page they stand on has no range rather than an empty
    // one.
    EXPECT_EQ(PdfTextSelection({1, 40}, {1, 40}).rangeOnPage(1, 40), std::nullopt);
    EXPECT_TRUE(PdfTextSelection().isEmpty());
}
