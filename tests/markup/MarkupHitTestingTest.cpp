// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupBounds.h"
#include "markup/MarkupHitTesting.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace quillet;

namespace {
MarkupItem item(MarkupItemKind kind, QList<QPointF> points)
{
    MarkupItem i;
    i.kind = kind;
    i.points = std::move(points);
    return i;
}

// A fill changes the rule for a hit: the inside counts, not just a band along the outline.
MarkupItem filled(MarkupItem i)
{
    i.style.fillColor = MarkupColor::blue;
    return i;
}

// The brush size is a diameter. Size 24 reaches 12 from the path, and sizes below 8 are treated as
// 8, giving a reach of 4.
MarkupItem brush(double size, QList<QPointF> points)
{
    MarkupItem i = item(MarkupItemKind::mosaic, std::move(points));
    i.style.privacyBrushSize = size;
    return i;
}
} // namespace

TEST(MarkupHitTesting, EachKindIsHitWhereItIsDrawn)
{
    // The corners are given in reverse on purpose: hit testing must not rely on the first point
    // being the top left one.
    const MarkupItem square = item(MarkupItemKind::rectangle, {{100, 100}, {0, 0}});
    const MarkupItem oval = item(MarkupItemKind::ellipse, {{0, 0}, {200, 100}});
    const MarkupItem stroke = item(MarkupItemKind::draw, {{0, 0}, {50, 0}, {50, 50}});
    struct Case {
        const char* name;
        MarkupItem item;
        QPointF point;
        double scale;
        bool hit;
    };
    // Default line width 3: the tolerance is max(5 ÷ s + 1.5, 7 ÷ s).
    const Case cases[] = {
        {"hollow rectangle inside", square, {50, 50}, 1, false},
        {"hollow rectangle on the edge", square, {0.5, 50}, 1, true},
        {"hollow rectangle 6 outside", square, {-6, 50}, 1, true},
        {"hollow rectangle 8 outside", square, {-8, 50}, 1, false},
        {"hollow rectangle 8 outside zoomed out", square, {-8, 50}, 0.5, true},
        {"hollow rectangle 13 outside zoomed out", square, {-13, 50}, 0.5, true},
        {"hollow rectangle 15 outside zoomed out", square, {-15, 50}, 0.5, false},
        {"hollow rectangle 2 outside zoomed in", square, {-2, 50}, 4, true},
        {"hollow rectangle 4 outside zoomed in", square, {-4, 50}, 4, false},
        {"filled rectangle inside", filled(square), {50, 50}, 1, true},
        {"filled rectangle just outside", filled(square), {-3, 50}, 1, false},
        {"thin rectangle is all band", item(MarkupItemKind::rectangle, {{0, 0}, {100, 4}}), {50, 2}, 1, true},
        {"hollow ellipse centre", oval, {100, 50}, 1, false},
        {"hollow ellipse rim", oval, {200, 50}, 1, true},
        {"hollow ellipse near the top", oval, {100, 3}, 1, true},
        {"filled ellipse centre", filled(oval), {100, 50}, 1, true},
        {"filled ellipse corner", filled(oval), {5, 5}, 1, false},
        {"flat ellipse", item(MarkupItemKind::ellipse, {{0, 0}, {100, 0}}), {50, 0}, 1, false},
        {"line near", item(MarkupItemKind::line, {{0, 0}, {100, 0}}), {50, 6}, 1, true},
        {"line beyond its end", item(MarkupItemKind::line, {{0, 0}, {100, 0}}), {110, 0}, 1, false},
        {"line with one point", item(MarkupItemKind::line, {{0, 0}}), {0, 0}, 1, false},
        {"arrow near", item(MarkupItemKind::arrow, {{0, 0}, {0, 100}}), {-5, 60}, 1, true},
        {"freehand second segment", stroke, {54, 25}, 1, true},
        {"freehand inside its corner", stroke, {25, 25}, 1, false},
        {"freehand dot", item(MarkupItemKind::sketch, {{0, 0}}), {0, 0}, 1, false},
        {"brush dab within radius", brush(24, {{0, 0}}), {0, 12}, 1, true},
        {"brush dab beyond radius", brush(24, {{0, 0}}), {0, 13}, 1, false},
        {"small brush dab uses 8", brush(2, {{0, 0}}), {0, 4}, 1, true},
        {"brush stroke", brush(24, {{0, 0}, {100, 0}}), {50, 11}, 1, true},
        {"small brush stroke uses 4", brush(2, {{0, 0}, {100, 0}}), {50, 4}, 1, true},
        {"instant alpha never", item(MarkupItemKind::backgroundRemoval, {{0, 0}}), {0, 0}, 1, false},
        {"no points never", item(MarkupItemKind::rectangle, {}), {0, 0}, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarkupHitTesting::markupItem(c.item, c.point, c.scale), c.hit) << c.name;
}

TEST(MarkupHitTesting, ThickStrokesWidenTheTolerance)
{
    MarkupItem thick = item(MarkupItemKind::line, {{0, 0}, {100, 0}});
    thick.style.lineWidth = 30;
    // Half the stroke width is added to the 5 points: 5 + 15 = 20, which now exceeds the minimum
    // of 7.
    EXPECT_DOUBLE_EQ(MarkupHitTesting::tolerance(thick, 1), 20);
    EXPECT_TRUE(MarkupHitTesting::markupItem(thick, {50, 19}, 1));
}

TEST(MarkupHitTesting, DistanceToSegmentClampsToItsEnds)
{
    EXPECT_DOUBLE_EQ(MarkupHitTesting::distance({5, 3}, {0, 0}, {10, 0}), 3);
    // (13, 4) projects beyond the end, so the distance is taken to (10, 0): √(3² + 4²) = 5. A
    // segment whose ends coincide is measured as a point, which avoids dividing by its zero
    // length.
    EXPECT_DOUBLE_EQ(MarkupHitTesting::distance({13, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(MarkupHitTesting::distance({3, 4}, {0, 0}, {0, 0}), 5);
}

TEST(MarkupHitTesting, TextIsHitInsideItsTurnedBox)
{
    MarkupItem text = item(MarkupItemKind::text, {{0, 0}});
    text.text = QStringLiteral("Hello");
    text.style.textAlignment = 0;
    const QRectF box = *MarkupBounds::unrotatedTextBounds(text);
    EXPECT_TRUE(MarkupHitTesting::markupItem(text, box.center(), 1));
    // The box has a margin around it: at scale 1, 7 beyond the right side still hits and 9 does
    // not. Height 0 is the baseline, so only the horizontal distance decides.
    EXPECT_TRUE(MarkupHitTesting::markupItem(text, {box.right() + 7, 0}, 1));
    EXPECT_FALSE(MarkupHitTesting::markupItem(text, {box.right() + 9, 0}, 1));

    // A quarter turn swings the line from horizontal to vertical about its anchor.
    text.rotation = std::numbers::pi / 2;
    // The point near the end of the flat line is now outside, and the one equally far below the
    // anchor is inside, because y grows downwards and the turn is clockwise.
    EXPECT_FALSE(MarkupHitTesting::markupItem(text, {box.right() - 2, 0}, 1));
    EXPECT_TRUE(MarkupHitTesting::markupItem(text, {0, box.right() - 2}, 1));
}

TEST(MarkupHitTesting, TextHandlesSitOnTheBoxRotationFirst)
{
    MarkupItem text = item(MarkupItemKind::note, {{10, 20}});
    text.text = QStringLiteral("Hi");
    const QRectF b = *MarkupBounds::textBounds(text);
    const double scale = 2;
    using M = std::optional<TextTransformMode>;
    // The offsets are in image units, so at scale 2 the rotation handle is found 11 units, or 22
    // view points, above the top of the box.
    EXPECT_EQ(MarkupHitTesting::hitTextTransformHandle({b.center().x(), b.top() - 11}, text, scale),
              M(TextTransformMode::rotate));
    // Both sides carry a resize handle that can be grabbed 5 units inside the box. On the right, 6
    // units outside is already too far.
    EXPECT_EQ(MarkupHitTesting::hitTextTransformHandle({b.left() + 5, b.center().y()}, text, scale),
              M(TextTransformMode::resize));
    EXPECT_EQ(MarkupHitTesting::hitTextTransformHandle({b.right() - 5, b.center().y()}, text, scale),
              M(TextTransformMode::resize));
    EXPECT_EQ(MarkupHitTesting::hitTextTransformHandle({b.right() + 6, b.center().y()}, text, scale),
              M());
    // Only text and notes have these handles; a line gives an empty optional wherever the point
    // is.
    EXPECT_EQ(MarkupHitTesting::hitTextTransformHandle(b.center(), item(MarkupItemKind::line, {{0, 0}, {1, 1}}), 1),
              M());
}
