// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/PrivacyEffectCache.h"
#include "markup/RasterEffects.h"
#include "support/PixelFixtures.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillet {
namespace {

using test::makeFilled;
using test::makeImage;
using test::premultipliedAt;
using test::Rgba;
using test::straightAt;

// Checks the privacy brush from end to end: the mask of a stroke, the blurred or mosaic version of
// a whole image, the cache that keeps it, and the drawing of the effect through the mask. Items
// get their points in nominal units from the image centre, and the pixel scale turns these and the
// brush size into mask pixels. An effect is computed once for the whole bitmap, and the masks
// decide where it shows. The last test repeats the effects on pool threads and expects identical
// images.
MarkupItem brushItem(MarkupItemKind kind, QList<QPointF> points, double size, double softness)
{
    MarkupItem item;
    item.kind = kind;
    item.points = std::move(points);
    item.style.privacyBrushSize = size;
    item.style.privacyEdgeSoftness = softness;
    return item;
}

// The mask stores one byte a pixel, 0 for outside and 255 for fully covered, so x indexes the scan
// line directly.
int coverage(const QImage& mask, int x, int y)
{
    return mask.constScanLine(y)[x];
}

// ---- Brush masks

TEST(PrivacyBrushMask, HardEdgeAtZeroSoftnessFeatheredAboveIt)
{
    // Brush 40 at pixel scale 1 around the centre of a 120 × 120 bitmap.
    const QSize pixels(120, 120);
    const QSizeF nominal(120, 120);
    const MarkupItem hard = brushItem(MarkupItemKind::mosaic, {{0, 0}}, 40, 0);
    // Same dab as the hard one, so the differences below come from the softness alone.
    const MarkupItem soft = brushItem(MarkupItemKind::mosaic, {{0, 0}}, 40, 1);
    EXPECT_DOUBLE_EQ(RasterEffects::privacyFeatherRadius(hard, pixels, nominal), 0);
    // At full softness the feather is a quarter of the brush: 40 / 4 = 10 pixels.
    EXPECT_DOUBLE_EQ(RasterEffects::privacyFeatherRadius(soft, pixels, nominal), 10);

    const QImage hardMask = RasterEffects::privacyBrushMask(hard, pixels, nominal);
    const QImage softMask = RasterEffects::privacyBrushMask(soft, pixels, nominal);
    ASSERT_EQ(hardMask.size(), pixels);
    ASSERT_EQ(softMask.size(), pixels);

    // Along a row through the centre: the hard edge goes from full to empty within two pixels of
    // the radius; the feathered one ramps over tens of pixels and reaches past the brush.
    int hardPartial = 0;
    int softPartial = 0;
    // The dab is centred on column 60 with a radius of 20, so its edge is at column 80. Columns
    // below 78 must be full and those above 81 empty, which leaves a small margin for
    // antialiasing.
    for (int x = 60; x < 120; ++x) {
        const int h = coverage(hardMask, x, 60);
        const int s = coverage(softMask, x, 60);
        hardPartial += h > 0 && h < 255;
        softPartial += s > 0 && s < 255;
        if (x < 78) {
            EXPECT_EQ(h, 255) << x;
        }
        if (x > 81) {
            EXPECT_EQ(h, 0) << x;
        }
    }
    EXPECT_LE(hardPartial, 2);
    // The lower bound proves that the ramp is wide; a mask that was only antialiased would have a
    // pixel or two.
    EXPECT_GE(softPartial, 25);
    // 28 pixels out is 8 beyond the radius. The hard mask is empty there, while the feathered one
    // must still be faintly covered.
    EXPECT_GT(coverage(softMask, 60 + 28, 60), 10);
    EXPECT_LT(coverage(softMask, 60 + 28, 60), 100);
    // Blurring a disc of radius 2σ leaves 1 − e⁻² of full at its centre.
    EXPECT_NEAR(coverage(softMask, 60, 60), 255 * (1 - std::exp(-2.0)), 4);
}

TEST(PrivacyBrushMask, StrokeHasRoundCapsAndUsesTheLargerPixelScale)
{
    // 200 × 100 pixels for a nominal 100 × 100: scales 2 and 1, so a brush below the minimum of 8
    // is 16 pixels wide. The stroke runs from column 60 to column 140 along row 50.
    const MarkupItem item = brushItem(MarkupItemKind::blur, {{-20, 0}, {0, 0}, {20, 0}}, 3, 0);
    const QImage mask = RasterEffects::privacyBrushMask(item, QSize(200, 100), QSizeF(100, 100));
    ASSERT_FALSE(mask.isNull());
    EXPECT_DOUBLE_EQ(RasterEffects::privacyBrushDiameter(item, QSize(200, 100), QSizeF(100, 100)), 16);
    EXPECT_EQ(coverage(mask, 100, 50), 255);
    // With a radius of 8, row 44 is 6 above the axis and inside the stroke, while row 40 is 10
    // above it and outside.
    EXPECT_EQ(coverage(mask, 100, 44), 255);
    EXPECT_EQ(coverage(mask, 100, 40), 0);
    // Round caps: covered just past the end on the axis, not at the corner of a square cap.
    EXPECT_EQ(coverage(mask, 146, 50), 255);
    // 6 pixels across and 6 down from the end is about 8.5 away, more than the radius of 8. A
    // square cap would reach columns up to 148 and cover this point.
    EXPECT_EQ(coverage(mask, 146, 56), 0);
    EXPECT_EQ(coverage(mask, 150, 50), 0);
    // The stroke plus its radius spans columns 52 to 148 and rows 42 to 58. The bounds may be
    // larger but must not cut any of it off.
    EXPECT_TRUE(RasterEffects::privacyBrushBounds(item, QSize(200, 100), QSizeF(100, 100))
                    .contains(QRect(52, 42, 96, 16)));
}

TEST(PrivacyBrushMask, ItemWithoutUsablePointsHasNoMask)
{
    const double nan = std::nan("");
    // An empty list and a list whose single point is not finite both count as no stroke. The
    // result is a null image and not an empty mask, so callers can tell that there is nothing to
    // draw.
    EXPECT_TRUE(RasterEffects::privacyBrushMask(brushItem(MarkupItemKind::blur, {}, 20, 0), {10, 10}, {10, 10}).isNull());
    EXPECT_TRUE(RasterEffects::privacyBrushMask(brushItem(MarkupItemKind::blur, {{nan, 0}}, 20, 0), {10, 10}, {10, 10}).isNull());
}

// ---- Effects

QImage checkerboard(int size, int cell)
{
    // Starts with a white cell at the top left. With cells of 2 pixels, black and white cover
    // equal areas, so a strong blur tends to the middle grey.
    return makeImage(size, size, [cell](int x, int y) {
        return (x / cell + y / cell) % 2 ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255};
    });
}

TEST(PrivacyEffect, BlurHidesASharpPattern)
{
    const QImage result = RasterEffects::imageByApplyingPrivacyEffect(checkerboard(96, 2), MarkupItemKind::blur);
    ASSERT_EQ(result.size(), QSize(96, 96));
    EXPECT_EQ(result.format(), QImage::Format_RGBA8888_Premultiplied);
    // Away from the edges, where the repeated border pixels keep some of the pattern.
    for (int y = 24; y < 72; y += 3) {
        for (int x = 24; x < 72; x += 3) {
            const Rgba p = premultipliedAt(result, x, y);
            EXPECT_NEAR(p[0], 128, 12) << x << "," << y;
            EXPECT_EQ(p[3], 255) << x << "," << y;
        }
    }
}

TEST(PrivacyEffect, BlurKeepsOpaqueColourExactAndEdgesUndarkened)
{
    // A flat colour must come back as it was, up to the corners: edges repeat, nothing fades in.
    const QImage result = RasterEffects::imageByApplyingPrivacyEffect(makeFilled(64, 48, {255, 255, 255, 255}),
                                                                      MarkupItemKind::blur);
    // Opposite corners, the middle and a point on the left edge. Treating the outside as
    // transparent would lower both alpha and colour at the borders.
    for (QPoint p : {QPoint(0, 0), QPoint(63, 47), QPoint(32, 24), QPoint(0, 30)})
        EXPECT_EQ(premultipliedAt(result, p.x(), p.y()), (Rgba{255, 255, 255, 255})) << p.x() << "," << p.y();
}

TEST(PrivacyEffect, BlurHasNoDarkHaloAtATransparentEdge)
{
    // Opaque red on the left, transparent black on the right.
    const QImage image = makeImage(80, 20, [](int x, int) {
        return x < 40 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 0, 0};
    });
    const QImage result = RasterEffects::imageByApplyingPrivacyEffect(image, MarkupItemKind::blur);
    // Counts pixels that are really mixed. Without it, an effect that left the hard edge alone
    // would pass the colour checks.
    int translucent = 0;
    for (int x = 0; x < 80; ++x) {
        const Rgba premultiplied = premultipliedAt(result, x, 10);
        // In premultiplied storage a colour can never exceed its alpha, so a breach would mean
        // that the channels were blurred out of step.
        EXPECT_LE(premultiplied[0], premultiplied[3]) << x;
        // Straight colour is too coarse at very low alpha to be judged, since one stored step
        // becomes many.
        if (premultiplied[3] < 16)
            continue;
        const Rgba straight = straightAt(result, x, 10);
        translucent += straight[3] < 250;
        // Dividing by alpha must bring back the pure red. Blurring straight colours would mix in
        // the black of the transparent half and darken this.
        EXPECT_GE(straight[0], 240) << x;
        EXPECT_LE(straight[1], 4) << x;
    }
    EXPECT_GE(translucent, 10);
}

TEST(PrivacyEffect, MosaicCellsAreUniform18By18FromTheirCentrePixel)
{
    // 40 × 40: two full cells and a partial one of 4 pixels each way.
    const QImage image = makeImage(40, 40, [](int x, int y) { return Rgba{x * 6, y * 6, (x * y) % 256, 255}; });
    const QImage result = RasterEffects::imageByApplyingPrivacyEffect(image, MarkupItemKind::mosaic);
    ASSERT_EQ(result.size(), QSize(40, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Centres at 9 and 27; the partial cell's centre clamps to the last pixel.
            auto centre = [](int v) { return std::min(v / 18 * 18 + 9, 39); };
            // For x = 20 the cell starts at 18 and its centre is 27. For x = 38 the cell starts at
            // 36, and its centre of 45 is held at 39. A cell copies one pixel and does not
            // average, so the match must be exact.
            ASSERT_EQ(premultipliedAt(result, x, y), premultipliedAt(image, centre(x), centre(y)))
                << x << "," << y;
        }
    }
}

TEST(PrivacyEffect, BitmapsSmallerThanTheKernelOrACellStillWork)
{
    // Flat colour, so neither repeating edge pixels nor sampling a clamped centre may change the
    // value.
    for (QSize size : {QSize(1, 1), QSize(3, 2), QSize(40, 1)}) {
        const QImage image = makeFilled(size.width(), size.height(), {30, 60, 90, 255});
        for (MarkupItemKind kind : {MarkupItemKind::blur, MarkupItemKind::mosaic}) {
            const QImage result = RasterEffects::imageByApplyingPrivacyEffect(image, kind);
            ASSERT_EQ(result.size(), size) << size.width() << "×" << size.height();
            EXPECT_EQ(premultipliedAt(result, size.width() - 1, 0), (Rgba{30, 60, 90, 255}));
        }
        // The brush and its feather are far larger than the bitmap, yet the mask keeps the size of
        // the bitmap.
        const MarkupItem item = brushItem(MarkupItemKind::blur, {{0, 0}}, 40, 1);
        EXPECT_EQ(RasterEffects::privacyBrushMask(item, size, QSizeF(size)).size(), size);
    }
}

TEST(PrivacyEffect, OnlyMosaicAndBlurHaveAnEffect)
{
    // Kinds without a privacy effect give a null image and not a copy of the input, and a null
    // input gives a null result.
    EXPECT_TRUE(RasterEffects::imageByApplyingPrivacyEffect(makeFilled(4, 4, {1, 1, 1, 255}), MarkupItemKind::draw).isNull());
    EXPECT_TRUE(RasterEffects::imageByApplyingPrivacyEffect(QImage(), MarkupItemKind::blur).isNull());
}

// ---- Composition and the cache

TEST(PrivacyEffectCache, ReusesAnEntryUntilTheSourceOrTheParametersChange)
{
    PrivacyEffectCache cache;
    QImage source = checkerboard(40, 3);
    const QImage first = cache.effect(MarkupItemKind::mosaic, source);
    ASSERT_FALSE(first.isNull());
    // The same cache key means that the stored bitmap came back and was not computed again.
    EXPECT_EQ(cache.effect(MarkupItemKind::mosaic, source).cacheKey(), first.cacheKey());
    EXPECT_TRUE(cache.contains(MarkupItemKind::mosaic, source));
    EXPECT_FALSE(cache.contains(MarkupItemKind::blur, source));
    // A kind without an effect must leave no entry behind, so the count stays at 1.
    EXPECT_TRUE(cache.effect(MarkupItemKind::text, source).isNull());
    EXPECT_EQ(cache.count(), 1);

    // Writing a pixel gives a QImage a new cache key even though the variable is the same.
    source.setPixel(0, 0, qRgba(1, 2, 3, 255));
    EXPECT_FALSE(cache.contains(MarkupItemKind::mosaic, source));
    EXPECT_NE(cache.effect(MarkupItemKind::mosaic, source).cacheKey(), first.cacheKey());

    cache.effect(MarkupItemKind::blur, source);
    // The second value is the mosaic cell size, now 6. Changing it must drop the mosaic entry,
    // while the blur entry made just before stays valid.
    cache.setParameters({12, 6});
    EXPECT_TRUE(cache.contains(MarkupItemKind::blur, source));
    EXPECT_FALSE(cache.contains(MarkupItemKind::mosaic, source));
    const QImage smallCells = cache.effect(MarkupItemKind::mosaic, source);
    // The first cell of 6 pixels has its centre at pixel 3. Pixel (0, 0) was overwritten above, so
    // a cell that copied its corner would give a different colour.
    EXPECT_EQ(premultipliedAt(smallCells, 0, 0), premultipliedAt(source, 3, 3));

    // Drops the entries of both kinds.
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
}

TEST(PrivacyComposition, EffectShowsInsideTheBrushAndTheImageOutside)
{
    const QImage source = checkerboard(100, 2);
    // A separate copy to draw on. The effect is computed from source, so earlier drawing into
    // target does not feed into it.
    QImage target = source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    PrivacyEffectCache cache;
    // With 50 added, the two usable dabs are centred on pixels (25, 25) and (75, 75), with a
    // radius of 15. The first is hard and the second feathered; the other two items must be passed
    // over without making the call fail.
    const QList<MarkupItem> items{
        brushItem(MarkupItemKind::draw, {{0, 0}}, 40, 0), // not a privacy item
        brushItem(MarkupItemKind::blur, {{-25, -25}}, 30, 0),
        brushItem(MarkupItemKind::blur, {{25, 25}}, 30, 1),
        brushItem(MarkupItemKind::blur, {}, 30, 0),
    };
    ASSERT_TRUE(RasterEffects::drawPrivacyEffects(target, source, items, QSizeF(100, 100), cache));
    // Both blur strokes share one effect bitmap, and the draw item has added none.
    EXPECT_EQ(cache.count(), 1);
    const QImage effect = cache.effect(MarkupItemKind::blur, source);

    // In the middle of the hard dab the coverage is full, so the effect replaces the image
    // exactly.
    EXPECT_EQ(premultipliedAt(target, 25, 25), premultipliedAt(effect, 25, 25));
    EXPECT_EQ(premultipliedAt(target, 90, 10), premultipliedAt(source, 90, 10));
    EXPECT_EQ(premultipliedAt(target, 10, 90), premultipliedAt(source, 10, 90));
    // The feathered dab mixes effect and image near its rim.
    const Rgba rim = premultipliedAt(target, 75 + 15, 75);
    const Rgba image = premultipliedAt(source, 75 + 15, 75);
    const Rgba blurred = premultipliedAt(effect, 75 + 15, 75);
    EXPECT_GT(std::abs(rim[0] - image[0]), 5);
    EXPECT_GT(std::abs(rim[0] - blurred[0]), 5);
}

TEST(PrivacyComposition, ThroughMaskDrawsSourceOverWithCoverage)
{
    QImage target = makeFilled(2, 1, {0, 0, 255, 255});
    // Stored premultiplied as (128, 0, 0, 128).
    const QImage effect = makeFilled(2, 1, {255, 0, 0, 128});
    QImage mask(2, 1, QImage::Format_Alpha8);
    // Full coverage on the left and none on the right, so one call shows both extremes.
    mask.scanLine(0)[0] = 255;
    mask.scanLine(0)[1] = 0;
    ASSERT_TRUE(RasterEffects::drawThroughMask(target, effect, mask, QRect(0, 0, 2, 1)));
    // Half-transparent red over blue: 128 of red, half the blue kept.
    const Rgba mixed = premultipliedAt(target, 0, 0);
    // Source over keeps 1 - 128/255 of the target: blue becomes 255 × 127/255 = 127, and alpha 128
    // + 127 = 255.
    EXPECT_NEAR(mixed[0], 128, 1);
    EXPECT_NEAR(mixed[2], 127, 1);
    EXPECT_EQ(mixed[3], 255);
    EXPECT_EQ(premultipliedAt(target, 1, 0), (Rgba{0, 0, 255, 255}));
    // A mask of 3 pixels does not fit an effect of 2, so the call reports failure by returning
    // false.
    EXPECT_FALSE(RasterEffects::drawThroughMask(target, effect, QImage(3, 1, QImage::Format_Alpha8), {}));

    // The same coverage as a piece for a painter: the masked-out pixel is empty.
    const QImage piece = RasterEffects::effectThroughMask(effect, mask, QRect(0, 0, 5, 5));
    // The requested 5 × 5 area is cut to the part that the effect and the mask really have.
    ASSERT_EQ(piece.size(), QSize(2, 1));
    EXPECT_EQ(premultipliedAt(piece, 0, 0), premultipliedAt(effect, 0, 0));
    EXPECT_EQ(premultipliedAt(piece, 1, 0), (Rgba{0, 0, 0, 0}));
}

TEST(RasterEffectsThreads, PoolJobsGetTheSameResultsAsTheMainThread)
{
    // Large enough to be split into row bands inside each job.
    const QImage image = makeImage(640, 480, [](int x, int y) {
        // About a third of the picture has colours that vary from pixel to pixel, so an error
        // where two bands meet is likely to change the result.
        return (x / 7 + y / 5) % 3 ? Rgba{255, 255, 255, 255} : Rgba{x % 256, y % 256, 90, 255};
    });
    // Half the size is added, so this seed lands exactly on pixel (0, 0), the first of the image.
    const QList<QPointF> seeds{{-320, -240}};
    // The expected images are made on the calling thread before any job starts; the jobs only read
    // them.
    const QImage blurred = RasterEffects::imageByApplyingPrivacyEffect(image, MarkupItemKind::blur);
    const QImage removed = RasterEffects::imageByRemovingColors(image, QSizeF(640, 480), seeds);
    std::atomic<int> matching{0};
    constexpr int jobs = 8;
    for (int i = 0; i < jobs; ++i) {
        // The jobs capture the local variables by reference, so the test has to wait for them
        // before it reads the counter and returns.
        QThreadPool::globalInstance()->start([&] {
            // QImage compares contents here, so the results must match exactly, with no tolerance.
            const bool same = RasterEffects::imageByApplyingPrivacyEffect(image, MarkupItemKind::blur) == blurred
                && RasterEffects::imageByRemovingColors(image, QSizeF(640, 480), seeds) == removed;
            // Jobs finish in any order and may add at the same moment, hence the atomic counter.
            matching += same;
        });
    }
    // The limit of 60000 milliseconds turns a pool that never finishes into a failed test instead
    // of an endless run.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    EXPECT_EQ(matching.load(), jobs);
}

} // namespace
} // namespace quillet
