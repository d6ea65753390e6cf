// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupBounds.h"
#include "markup/MarkupTextLayout.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace quillet;

namespace {
// The anchor is the item's single point and lies on the text's baseline. Callers that keep the
// default compare against its numbers, 40 and 30, directly.
MarkupItem textItem(QString text, int alignment, QPointF anchor = {40, 30})
{
    MarkupItem item;
    item.kind = MarkupItemKind::text;
    item.points = {anchor};
    item.text = std::move(text);
    item.style.textAlignment = alignment;
    return item;
}
} // namespace

TEST(MarkupBounds, TextBoxSitsOnTheAnchorByAlignment)
{
    for (int alignment : {0, 1, 2, 3, 4}) {
        const MarkupItem item = textItem(QStringLiteral("Hello"), alignment);
        // The item sets no font size, so the 24 given here has to agree with the style's default
        // for the two measurements to match.
        const MarkupTextLayout layout(item, 24);
        const QRectF box = *MarkupBounds::unrotatedTextBounds(item);
        EXPECT_NEAR(box.width(), layout.width(), 1e-9);
        EXPECT_NEAR(box.top(), 30 - layout.ascent(), 1e-9);
        EXPECT_NEAR(box.bottom(), 30 + layout.descent(), 1e-9);
        // Only 1 (centred) and 2 (right) move the box off the anchor; 0, 3 and 4 all start at it.
        const double expectedLeft = alignment == 2 ? 40 - layout.width()
            : alignment == 1                       ? 40 - layout.width() / 2
                                                   : 40;
        EXPECT_NEAR(box.left(), expectedLeft, 1e-9) << "alignment " << alignment;
    }
    EXPECT_NEAR(MarkupBounds::unrotatedTextBounds(textItem(QStringLiteral("Hi"), 2))->right(), 40, 1e-9);
}

TEST(MarkupBounds, TextIsMeasuredAtLeastEightUnitsHighAndOneWide)
{
    MarkupItem tiny = textItem(QStringLiteral("Hi"), 0);
    tiny.style.fontSize = 1;
    MarkupItem eight = tiny;
    eight.style.fontSize = 8;
    // Sizes 1 and 8 must give the same box, which shows the floor is applied while measuring.
    // Empty text still gets a width of 1, so its box does not collapse.
    EXPECT_EQ(*MarkupBounds::unrotatedTextBounds(tiny), *MarkupBounds::unrotatedTextBounds(eight));
    EXPECT_EQ(MarkupBounds::unrotatedTextBounds(textItem(QString(), 0))->width(), 1);
}

TEST(MarkupBounds, NoteMeasuresWithItsPencilPrefix)
{
    MarkupItem note = textItem(QStringLiteral("Hi"), 0);
    note.kind = MarkupItemKind::note;
    EXPECT_EQ(MarkupTextLayout::displayString(note), QStringLiteral("✎ Hi"));
    const MarkupItem same = textItem(QStringLiteral("✎ Hi"), 0);
    // The prefix is part of the measured string, so a note takes exactly the room of a plain text
    // that has the pencil typed in.
    EXPECT_EQ(*MarkupBounds::unrotatedTextBounds(note), *MarkupBounds::unrotatedTextBounds(same));
}

TEST(MarkupBounds, QuarterTurnedTextBoxTurnsAboutTheAnchor)
{
    MarkupItem item = textItem(QStringLiteral("Hello"), 0);
    const QRectF flat = *MarkupBounds::unrotatedTextBounds(item);
    item.rotation = std::numbers::pi / 2;
    const QRectF turned = *MarkupBounds::textBounds(item);
    // (dx, dy) ↦ (−dy, dx) about the anchor (40, 30).
    EXPECT_NEAR(turned.left(), 40 - (flat.bottom() - 30), 1e-9);
    // The flat box's top lies above the baseline, so after the turn the ascent reaches to the
    // right of the anchor and the descent to the left.
    EXPECT_NEAR(turned.right(), 40 - (flat.top() - 30), 1e-9);
    EXPECT_NEAR(turned.top(), 30 + (flat.left() - 40), 1e-9);
    EXPECT_NEAR(turned.bottom(), 30 + (flat.right() - 40), 1e-9);
    // Text gets no padding in the general bounds: they are the turned box itself.
    EXPECT_EQ(*MarkupBounds::markupBounds(item, 1), turned);
}

TEST(MarkupBounds, PointItemsGetATinyBoxAndInstantAlphaNone)
{
    MarkupItem line;
    line.kind = MarkupItemKind::line;
    line.points = {{5, 5}};
    // The smallest side is 2 view points, converted to image units: 2 ÷ 4 = 0.5 here, and 2 ÷ 1 =
    // 2 for the height of the flat line below. A side that is already longer, such as 100, stays
    // as it is.
    const QRectF box = *MarkupBounds::markupBounds(line, 4);
    EXPECT_DOUBLE_EQ(box.width(), 0.5);
    EXPECT_DOUBLE_EQ(box.height(), 0.5);
    EXPECT_TRUE(box.contains(QPointF(5, 5)));

    line.points = {{0, 0}, {100, 0}};
    EXPECT_DOUBLE_EQ(MarkupBounds::markupBounds(line, 1)->height(), 2);
    EXPECT_DOUBLE_EQ(MarkupBounds::markupBounds(line, 1)->width(), 100);

    MarkupItem seed;
    seed.kind = MarkupItemKind::backgroundRemoval;
    seed.points = {{0, 0}};
    // A background removal seed has no bounds even though it has a point. Items without points
    // have none either, so callers must test the optional.
    EXPECT_FALSE(MarkupBounds::markupBounds(seed, 1));
    line.points.clear();
    EXPECT_FALSE(MarkupBounds::markupBounds(line, 1));
    EXPECT_FALSE(MarkupBounds::unrotatedTextBounds(line));
}
