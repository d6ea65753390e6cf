// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/CanvasGeometry.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Offset and mirror flags keep their defaults here, so a test that needs them sets them on the
// returned value before asking for anything.
CanvasGeometry geometry(QSizeF image, QSizeF view, double scale = 1, int turns = 0)
{
    CanvasGeometry g;
    g.imageSize = image;
    g.viewSize = view;
    g.scale = scale;
    g.quarterTurns = turns;
    return g;
}
} // namespace

TEST(CanvasGeometry, FitUsesTheTurnedImage)
{
    struct Case {
        QSizeF image;
        QSizeF view;
        int turns;
        double scale;
    };
    // The fit is the smaller of the two view-to-image ratios, taken after the turn. 200 × 100 in
    // 300 × 600 gives min(1.5, 6) = 1.5 upright; an odd number of turns makes it 100 × 200, hence
    // min(3, 3) = 3. Two turns leave the sides as they were.
    const Case cases[] = {
        {{100, 50}, {400, 400}, 0, 4},
        {{100, 50}, {400, 400}, 1, 4},
        {{200, 100}, {300, 600}, 0, 1.5},
        {{200, 100}, {300, 600}, 1, 3},
        {{200, 100}, {300, 600}, 3, 3},
        {{4000, 3000}, {800, 600}, 2, 0.2}, // shrinks freely below the zoom limits
        {{10, 10}, {1000, 500}, 0, 50},    // and enlarges above them
    };
    for (const Case& c : cases) {
        const std::optional<double> fit = geometry(c.image, c.view, 1, c.turns).fitScale();
        ASSERT_TRUE(fit);
        EXPECT_DOUBLE_EQ(*fit, c.scale) << c.image.width() << "x" << c.image.height() << " turns " << c.turns;
    }
    // An empty image or a view without width has no fit at all: the answer is an empty optional,
    // which callers must check before using it.
    EXPECT_FALSE(geometry({}, {400, 400}).fitScale());
    EXPECT_FALSE(geometry({100, 50}, {0, 400}).fitScale());
}

TEST(CanvasGeometry, ScaleIsClampedToTheZoomLimits)
{
    EXPECT_EQ(CanvasGeometry::clampScale(25), 20);
    EXPECT_EQ(CanvasGeometry::clampScale(0.01), 0.05);
    EXPECT_EQ(CanvasGeometry::clampScale(3), 3);
}

TEST(CanvasGeometry, OffsetLimitsFollowViewAndImageExtent)
{
    struct Case {
        QSizeF image;
        double scale;
        int turns;
        QPointF wanted;
        QPointF allowed;
    };
    const Case cases[] = {
        // Smaller than the view: the centre may go 35 % of the view away.
        {{100, 100}, 1, 0, {500, -500}, {140, -140}},
        {{100, 100}, 1, 0, {100, 20}, {100, 20}},
        // Larger: the edge may come 35 % of the view inside; (1000 − 400) / 2 + 140 = 440.
        {{1000, 100}, 1, 0, {-900, 900}, {-440, 140}},
        // Turned, the long side runs vertically.
        {{1000, 100}, 1, 1, {-900, 900}, {-140, 440}},
    };
    for (const Case& c : cases) {
        // Each axis is limited by itself. In the third case x may reach 440 because 1000 exceeds
        // the view's 400, while y stops at 140 because the image is only 100 high.
        const QPointF got = geometry(c.image, {400, 400}, c.scale, c.turns).constrainedOffset(c.wanted);
        EXPECT_DOUBLE_EQ(got.x(), c.allowed.x());
        EXPECT_DOUBLE_EQ(got.y(), c.allowed.y());
    }
}

TEST(CanvasGeometry, ZoomKeepsThePointUnderThePointer)
{
    CanvasGeometry g = geometry({400, 300}, {800, 600}, 1);
    g.offset = {30, -20};
    const QPointF pointer(650, 120);
    const QPointF before = *g.imagePoint(pointer);
    // The new offset has to be worked out while g.scale still holds the old zoom; the new one goes
    // in as an argument. With the view's middle at (400, 300), the pointer is (250, −180) from it
    // and (220, −160) from the image centre, so at scale 3 the offset becomes (250 − 660, −180 +
    // 480) = (−410, 300).
    g.offset = g.offsetZoomed(3, pointer);
    g.scale = 3;
    const QPointF after = *g.imagePoint(pointer);
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    EXPECT_NEAR(after.y(), before.y(), 1e-9);
}

TEST(CanvasGeometry, ImagePointUndoesTurnsAndMirrors)
{
    for (int turns = 0; turns < 4; ++turns)
        for (int mirror = 0; mirror < 4; ++mirror) {
            CanvasGeometry g = geometry({300, 200}, {640, 480}, 2.5, turns);
            g.offset = {13, -7};
            // The two bits of mirror run through all four combinations of flags, for each of the
            // four turns.
            g.isMirroredHorizontally = mirror & 1;
            g.isMirroredVertically = mirror & 2;
            // Image points are measured from the image centre, which sits at the view's middle
            // plus the offset, so this must give zero whatever the turn or mirroring.
            const QPointF centre = *g.imagePoint(g.mid() + g.offset);
            EXPECT_NEAR(centre.x(), 0, 1e-12);
            EXPECT_NEAR(centre.y(), 0, 1e-12);
            const QPointF p(37.5, -81.25);
            const QPointF back = *g.imagePoint(g.imageToView().map(p));
            EXPECT_NEAR(back.x(), p.x(), 1e-9) << turns << " " << mirror;
            EXPECT_NEAR(back.y(), p.y(), 1e-9) << turns << " " << mirror;
        }

    // One clockwise turn: 10 points right of the centre on screen was above it on the image.
    CanvasGeometry turned = geometry({300, 200}, {640, 480}, 2, 1);
    const QPointF p = *turned.imagePoint(turned.mid() + QPointF(10, 0));
    EXPECT_NEAR(p.x(), 0, 1e-12);
    EXPECT_NEAR(p.y(), -5, 1e-12);
    // Mirrored left-right, a point right of the centre on screen is left on the image.
    CanvasGeometry mirrored = geometry({300, 200}, {640, 480}, 2);
    mirrored.isMirroredHorizontally = true;
    // The view distance is divided by the scale of 2 and only x changes sign: (10, 4) becomes (−5,
    // 2).
    EXPECT_NEAR(mirrored.imagePoint(mirrored.mid() + QPointF(10, 4))->x(), -5, 1e-12);
    EXPECT_NEAR(mirrored.imagePoint(mirrored.mid() + QPointF(10, 4))->y(), 2, 1e-12);

    // Without an image, or at scale 0 where the mapping cannot be inverted, there is no image
    // point.
    EXPECT_FALSE(geometry({}, {640, 480}).imagePoint({1, 1}));
    EXPECT_FALSE(geometry({300, 200}, {640, 480}, 0).imagePoint({1, 1}));
}
