// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/ImageLoading.h"
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/TiledImageLayer.h"
#include "viewers/image/ZoomableImageView.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::fixtures;
using vips::VImage;

namespace {

// Quadrants under a one-pixel grid every 16 pixels, so a misplaced or rescaled tile shows.
VImage gridded(int width, int height)
{
    // Two bands that hold each pixel's own x and y, from which the grid is computed.
    const VImage xyz = VImage::xyz(width, height);
    // Non-zero on columns and rows 0, 16, 32 and so on. Pixel (704, 304) is a crossing, as 704 =
    // 44 × 16 and 304 = 19 × 16.
    const VImage lines = ((xyz[0] % 16) == 0) | ((xyz[1] % 16) == 0);
    // Black where the mask is set, the quadrants elsewhere. The cast and the sRGB tag make it an
    // ordinary 8-bit colour image for saving.
    return lines.ifthenelse(VImage::black(width, height, VImage::option()->set("bands", 3)), quadrants(width, height))
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The rectangle must lie inside the image and must not be empty, as its area is the divisor.
// QRect's right and bottom are the last pixels inside, hence the <= in the loops.
QColor meanColour(const QImage& image, QRect rect)
{
    qint64 sums[3] = {};
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sums[0] += qRed(p);
            sums[1] += qGreen(p);
            sums[2] += qBlue(p);
        }
    const qint64 n = qint64(rect.width()) * rect.height();
    return QColor(int(sums[0] / n), int(sums[1] / n), int(sums[2] / n));
}

// Draws the layer at `ratio` into a view of `viewSize` whose top-left shows image pixel
// `origin`, again and again until every tile it asks for is there.
QImage drawSettled(TiledImageLayer& layer, QSize viewSize, QPointF origin, double ratio)
{
    QImage view(viewSize, QImage::Format_ARGB32_Premultiplied);
    // Where the whole image would lie in view coordinates. Origin (700, 300) at ratio 1 puts its
    // top-left at (-700, -300); at other ratios the origin is scaled too, being in image pixels.
    const QRectF target(-origin * ratio, QSizeF(layer.size()) * ratio);
    // Bounded, so a layer that never settles fails the test's checks and does not hang it.
    for (int round = 0; round < 50; ++round) {
        // Each round starts from magenta, so a part the layer leaves undrawn cannot pass as drawn
        // thanks to an earlier round.
        view.fill(Qt::magenta);
        QPainter painter(&view);
        layer.draw(painter, target, QRectF(QPointF(), viewSize), ratio);
        painter.end();
        // The first draw is what asks for tiles, so at least one more is needed to paint those
        // that have arrived.
        if (layer.readsInFlight() == 0 && layer.isOverviewComplete() && round > 0)
            break;
        test::waitUntil([&] { return layer.readsInFlight() == 0 && layer.isOverviewComplete(); });
    }
    return view;
}

class TiledImageLayerTest : public ::testing::Test {
protected:
    // Each test gets its own fixture and so its own folder, which outlives the layers and canvases
    // declared in the test body.
    QTemporaryDir dir;
};

} // namespace

TEST_F(TiledImageLayerTest, EachZoomDrawsTheLevelItNeedsInPlace)
{
    const VImage upright = gridded(2000, 1200);
    const QString path = save(upright, dir, QStringLiteral("g.tif[tile,tile-width=128,tile-height=128,pyramid]"));
    const QImage whole = ImageLoading::loadOriented(url(path));
    ASSERT_FALSE(whole.isNull());
    TiledImageLayer layer(ImageLoading::openTiled(url(path)), 10'000);
    // The overview may have 10,000 pixels. Level 4, a sixteenth of each side, has 125 × 75 =
    // 9,375, while level 3 would have 250 × 150 = 37,500.
    ASSERT_EQ(layer.overviewLevel(), 4);
    EXPECT_EQ(layer.levelFor(1), 0);
    // Level 1 is half size, which still covers 0.3; level 2, a quarter, would have to be enlarged.
    // Below, 0.01 stops at the overview's level, the coarsest there is.
    EXPECT_EQ(layer.levelFor(0.3), 1);
    EXPECT_EQ(layer.levelFor(0.01), 4);

    // At full size, pixel for pixel: the grid lines fall where they are in the file.
    const QPointF origin(700, 300);
    // View point (4, 4) is image pixel (704, 304), a grid crossing. Points (299, 199) and (300,
    // 200) are on either side of x = 1000, where the quadrants meet, so a shift of one pixel would
    // show.
    const QImage actual = drawSettled(layer, QSize(500, 400), origin, 1);
    // The detail came from tiles and not from an enlarged overview.
    EXPECT_GT(layer.cachedTileCount(), 0);
    for (const QPoint p : {QPoint(0, 0), QPoint(4, 4), QPoint(299, 199), QPoint(300, 200), QPoint(303, 211), QPoint(499, 399)})
        EXPECT_TRUE(near(actual.pixelColor(p), whole.pixelColor(p + origin.toPoint()), 0)) << p.x() << "," << p.y();

    // Reduced, an area keeps its mean colour, grid lines and all.
    const QImage reduced = drawSettled(layer, QSize(600, 360), QPointF(), 0.3);
    EXPECT_TRUE(layer.hasTile(1, 0, 0));
    // Dividing by 0.3 turns the view's rectangle (120, 60, 60, 60) into the file's (400, 200, 200,
    // 200); the next line does the same in the opposite quadrant.
    EXPECT_TRUE(near(meanColour(reduced, QRect(120, 60, 60, 60)), meanColour(whole, QRect(400, 200, 200, 200)), 12));
    EXPECT_TRUE(near(meanColour(reduced, QRect(420, 240, 60, 60)), meanColour(whole, QRect(1400, 800, 200, 200)), 12));
    EXPECT_FALSE(near(reduced.pixelColor(150, 90), reduced.pixelColor(450, 90), 60));
    // The last pixel of the view has been painted, so the image reaches its far corner without a
    // gap.
    EXPECT_NE(reduced.pixelColor(599, 359), QColor(Qt::magenta));
}

TEST_F(TiledImageLayerTest, PanningKeepsTheCacheWithinItsBudget)
{
    const QString path = save(gridded(3000, 2000), dir, QStringLiteral("p.tif[tile,tile-width=256,tile-height=256]"));
    // Room for six tiles of 256 × 256 pixels at four bytes each, 1,572,864 bytes.
    const qint64 budget = 6 * 256 * 256 * 4;
    TiledImageLayer layer(ImageLoading::openTiled(url(path)), 20'000, budget);
    for (int step = 0; step < 8; ++step) {
        drawSettled(layer, QSize(300, 300), QPointF(step * 330, step * 200), 1);
        // What the last frame drew (at most four tiles here) stays; older tiles make room.
        EXPECT_LE(layer.cachedBytes(), std::max<qint64>(budget, 4 * 256 * 256 * 4));
    }
    // The first frame's corner tile has been dropped. The last frame starts at (2310, 1400), in
    // column 9 and row 5, and that tile must still be there.
    EXPECT_FALSE(layer.hasTile(0, 0, 0));
    EXPECT_TRUE(layer.hasTile(0, 7 * 330 / 256, 7 * 200 / 256));
}

TEST_F(TiledImageLayerTest, TheOverviewShowsBandByBandWhileItIsRead)
{
    const QString path = save(gridded(1600, 1000), dir, QStringLiteral("b.png"));
    TiledImageLayer layer(ImageLoading::openTiled(url(path)), 1'000'000);
    // 1600 × 1000 is above the million pixels allowed, so the overview is read at half size.
    ASSERT_EQ(layer.overviewLevel(), 1);
    int changes = 0;
    // Connected before the event loop runs, so the first bands are counted too. 500 rows make
    // three full bands and a rest of 116.
    QObject::connect(&layer, &TiledImageLayer::changed, [&] { ++changes; });
    ASSERT_TRUE(test::waitUntil([&] { return layer.isOverviewComplete(); }));
    EXPECT_GE(changes, 3) << "800 × 500 comes in bands of 128 rows";
    EXPECT_FALSE(layer.hasFailed());
    EXPECT_TRUE(showsQuadrantsUpright(layer.overview().scaled(80, 50)));
}

TEST_F(TiledImageLayerTest, TheCanvasTurnsAndMirrorsATiledImage)
{
    const QString path = save(gridded(1200, 800), dir, QStringLiteral("t.tif[tile,pyramid]"));
    ZoomableImageView canvas;
    canvas.resize(400, 400);
    canvas.setTiledImage(ImageLoading::openTiled(url(path)), 40'000);
    // A tiled image has no bitmap on the canvas, so its size has to come from imageNominalSize.
    EXPECT_TRUE(canvas.image().isNull());
    EXPECT_EQ(canvas.imageNominalSize(), QSizeF(1200, 800));
    canvas.setFitsWindow(true);
    canvas.recomputeFit();
    ASSERT_TRUE(test::waitUntil([&] { return canvas.tiledLayer()->isOverviewComplete(); }));
    // The first render asks for the tiles it lacks, the wait lets them arrive, and the second
    // render paints them.
    const auto shown = [&] {
        QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        canvas.render(&frame);
        test::waitUntil([&] { return canvas.tiledLayer()->readsInFlight() == 0; });
        canvas.render(&frame);
        return frame;
    };
    // Turned once to the right the image stands 400 wide, 600 tall: red is at the top right.
    canvas.setQuarterTurns(1);
    // A quarter turn swaps the sides, so the fit is worked out again for 800 × 1200.
    canvas.recomputeFit();
    QImage frame = shown();
    EXPECT_TRUE(near(frame.pixelColor(260, 100), Qt::red, 60));
    EXPECT_TRUE(near(frame.pixelColor(140, 300), Qt::white, 60));
    // Mirroring about the middle of the 400-pixel view moves x = 260 to 400 - 260 = 140, where red
    // is looked for next.
    canvas.setMirroredHorizontally(true);
    frame = shown();
    EXPECT_TRUE(near(frame.pixelColor(140, 100), Qt::red, 60));
    // Zoomed in far enough for tiles, still turned and mirrored, with markup over them.
    MarkupItem box;
    box.kind = MarkupItemKind::rectangle;
    // Centred on the image's middle, so at scale 1 it covers 170 to 230 both ways. (200, 200) is
    // inside it, (150, 150) and (250, 250) are outside.
    box.points = {{-30, -30}, {30, 30}};
    box.style.fillColor = MarkupColor::white;
    // The custom colour takes precedence over the white named above, which is why the middle is
    // expected to be black.
    box.style.customFillColor = QColor(0, 0, 0);
    canvas.setMarkupItems({box});
    canvas.zoom(1, canvas.viewCenter());
    frame = shown();
    EXPECT_GT(canvas.tiledLayer()->cachedTileCount(), 0);
    EXPECT_TRUE(near(frame.pixelColor(200, 200), Qt::black, 10));
    EXPECT_TRUE(near(frame.pixelColor(150, 150), Qt::red, 60));
    EXPECT_TRUE(near(frame.pixelColor(250, 250), Qt::white, 60));
}

TEST_F(TiledImageLayerTest, TheViewerShowsAnImageAboveTheBitmapLimitByTilesAndReportsOneThatProvesDamaged)
{
    const QString good = save(gridded(900, 600), dir, QStringLiteral("good.jpg"));
    // A real header declaring 60,000 × 60,000 pixels over a few bytes of data.
    QByteArray bomb = readAll(save(solid(16, 16, Qt::gray), dir, QStringLiteral("seed.jpg")));
    // Finds the baseline JPEG frame header. After the two marker bytes come two of length and one
    // of precision, so the height starts at offset 5 and the width at 7.
    const qsizetype sof = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    for (int offset : {5, 7}) {
        // Big-endian, high byte first: 0xEA60 is 60,000.
        bomb[sof + offset] = char(0xEA);
        bomb[sof + offset + 1] = char(0x60);
    }
    writeAll(dir.filePath(QStringLiteral("bomb.jpg")), bomb);
    const QByteArray bytes = readAll(save(gridded(900, 600), dir, QStringLiteral("whole.jpg")));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    writeAll(cut, bytes.left(bytes.size() / 2));
    // 900 × 600 is 540,000 pixels, above this lowered limit, so even small files take the tiled
    // path. The limit is shared by the whole process and is put back at the end.
    ImageLoading::setLargestBitmapPixelCount(100'000);
    DocumentModel model;
    model.open({url(good), url(cut), url(dir.filePath(QStringLiteral("bomb.jpg")))});
    {
        ImageViewerView viewer(&model, url(good));
        viewer.resize(600, 400);
        ASSERT_TRUE(test::waitUntil([&] { return viewer.canvas()->tiledImage() != nullptr; }));
        EXPECT_TRUE(viewer.canvas()->image().isNull());
        EXPECT_EQ(viewer.canvas()->imageNominalSize(), QSizeF(900, 600));
        EXPECT_TRUE(viewer.canvas()->fitsWindow());
        EXPECT_FALSE(model.errorMessage());

        model.setSelectedID(model.openFiles()[1].id);
        viewer.update(url(cut));
        EXPECT_TRUE(test::waitUntil([&] { return model.errorMessage().has_value(); }, 10000));
        EXPECT_EQ(model.errorMessage(), QStringLiteral("无法读取图片：cut.jpg"));
        EXPECT_FALSE(viewer.canvas()->tiledImage());

        // Cleared so that the next wait can only be ended by the message for the third file.
        model.setErrorMessage(std::nullopt);
        model.setSelectedID(model.openFiles()[2].id);
        viewer.update(url(dir.filePath(QStringLiteral("bomb.jpg"))));
        EXPECT_TRUE(test::waitUntil([&] { return model.errorMessage().has_value(); }, 10000));
        EXPECT_EQ(model.errorMessage(), QStringLiteral("无法读取图片：bomb.jpg"));
        EXPECT_FALSE(viewer.canvas()->tiledImage());
        // Lets outstanding work finish while the viewer still exists and the lowered limit still
        // applies.
        test::finishPoolWork();
    }
    ImageLoading::setLargestBitmapPixelCount(ImageLimits::maximumPixelCount);
}
