// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageCanvasOperations.h"
#include "markup/ImageComposition.h"
#include "platform/SystemColors.h"
#include "viewers/image/ZoomableImageView.h"
#include "support/EventLoop.h"
#include "support/PixelFixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quillet;
using test::Rgba;

namespace {
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba black{0, 0, 0, 255};

// Drives a real ZoomableImageView without a window: show() installs an image, the mouse helpers
// send events given in image coordinates, and screen() or displayCGImage() reads the pixels back.
// Image coordinates have their origin at the image's centre, so pixel (15, 20) of a 120 × 60 image
// is clicked as (-45, -10). Painting or asking for the display image is also what sets background
// jobs going, so several tests depend on a screen() or displayCGImage() call whose result they
// ignore.
class CanvasEffects : public ::testing::Test {
protected:
    ZoomableImageView view;
    // Counts the view's change reports. show() leaves it alone, so a test that wants to measure
    // one call after a long set-up sets it to 0 itself.
    int changes = 0;

    // Shows `image` at scale 1 in a canvas of its turned size.
    void show(const QImage& image, int quarterTurns = 0)
    {
        // An odd number of turns swaps the sides: a 360 × 180 image turned once gets a 180 × 360
        // canvas, which keeps the scale at 1.
        view.resize(quarterTurns % 2 ? image.height() : image.width(),
                    quarterTurns % 2 ? image.width() : image.height());
        view.setImage(image);
        view.setQuarterTurns(quarterTurns);
        // The fit depends on the canvas size, the image and its turns, so it comes after all
        // three.
        view.recomputeFit();
        view.setMarkupEnabled(true);
        // Installed last, so nothing show() does is counted in `changes`.
        view.setOnMarkupChanged([this] { ++changes; });
    }

    // Where the centre of source pixel (x, y) lands on the canvas.
    QPoint onScreen(int x, int y) const
    {
        const QSizeF size = view.imageNominalSize();
        // Half a pixel reaches the pixel's centre, and half the size moves the origin to the
        // image's centre. Pixel (180, 90) of 360 × 180 becomes (0.5, 0.5).
        const QPointF p(x + 0.5 - size.width() / 2, y + 0.5 - size.height() / 2);
        const QPointF v = view.canvasGeometry().imageToView().map(p);
        // Flooring picks the canvas pixel that contains the point. At scale 1 without a turn,
        // (180.5, 90.5) gives (180, 90), where rounding would step to the neighbour.
        return QPoint(int(std::floor(v.x())), int(std::floor(v.y())));
    }
    QPointF viewPoint(QPointF imagePoint) const { return view.canvasGeometry().imageToView().map(imagePoint); }

    // `button` is the one that caused the event and `buttons` are those held after it. sendEvent
    // delivers before it returns, so a test can check the view's state on the next line.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void press(QPointF imagePoint) { send(QEvent::MouseButtonPress, viewPoint(imagePoint), Qt::LeftButton, Qt::LeftButton); }
    // A move is caused by no button; the held left button is what makes it a drag.
    void dragTo(QPointF imagePoint) { send(QEvent::MouseMove, viewPoint(imagePoint), Qt::NoButton, Qt::LeftButton); }
    // By the time of a release the button is no longer among those held.
    void release(QPointF imagePoint) { send(QEvent::MouseButtonRelease, viewPoint(imagePoint), Qt::LeftButton, Qt::NoButton); }
    void click(QPointF imagePoint)
    {
        press(imagePoint);
        release(imagePoint);
    }

    // grab() paints the widget at once, even though it is not shown, and that paint can start
    // jobs. The conversion gives straight, not premultiplied, alpha.
    QImage screen() { return view.grab().toImage().convertToFormat(QImage::Format_RGBA8888); }

    static void waitForJobs() { test::finishPoolWork(); }

    // Style, rotation and text keep their defaults; a test changes them on the result.
    static MarkupItem item(MarkupItemKind kind, QList<QPointF> points)
    {
        MarkupItem result;
        result.kind = kind;
        result.points = std::move(points);
        return result;
    }
};

Rgba windowBackground()
{
    const QColor c = SystemColors::windowBackground();
    return {c.red(), c.green(), c.blue(), 255};
}

// Blue in two separate squares, a black square, red elsewhere: 120 × 60.
QImage islands()
{
    // The ranges are half open, so the squares' middles are easy to name: (15, 20) and (105, 20)
    // are blue, (60, 45) is black. Red separates the two blue squares, so a fill that spreads from
    // the left one could not reach the right one.
    return test::makeImage(120, 60, [](int x, int y) {
        if (y >= 10 && y < 30 && ((x >= 5 && x < 25) || (x >= 95 && x < 115)))
            return blue;
        if (y >= 35 && y < 55 && x >= 50 && x < 70)
            return black;
        return red;
    });
}
} // namespace

TEST_F(CanvasEffects, InstantAlphaIsShownOnceTheJobLandsAndClearsTheColourEverywhere)
{
    show(islands());
    // Guards the test itself: with a blue window background, blue pixels would say little about
    // what was removed.
    ASSERT_NE(windowBackground(), blue);
    view.setMarkupTool(MarkupTool::instantAlpha);
    click({15 - 60, 20 - 30}); // the left blue square

    // Until the job lands the image shows without the removal.
    EXPECT_EQ(test::straightAt(screen(), 15, 20), blue);
    // The paint in screen() started the job. Its generation equals the current one, which is the
    // condition for its result to be taken.
    EXPECT_EQ(view.processingInFlightGeneration(), view.processingGeneration());

    // Fatal on failure, because the pixel checks below mean nothing before the result is in.
    ASSERT_TRUE(test::waitUntil([&] { return view.processedImageIsValid(); }));
    EXPECT_FALSE(view.processingInFlightGeneration());
    const QImage shown = screen();
    // The checkerboard shows through where the colour was removed.
    const auto seenThrough = [](Rgba p) { return p == Rgba{255, 255, 255, 255} || p == Rgba{214, 214, 214, 255}; };
    EXPECT_TRUE(seenThrough(test::straightAt(shown, 15, 20))) << test::straightAt(shown, 15, 20);
    // The right square is cut off from the clicked one by red, so this holds only if matching goes
    // by colour over the whole image.
    EXPECT_TRUE(seenThrough(test::straightAt(shown, 105, 20))) << "not connected to the click";
    EXPECT_EQ(test::straightAt(shown, 60, 45), black);
    EXPECT_EQ(test::straightAt(shown, 60, 5), red);
    // Index 3 is alpha. The screen shows a checkerboard in the cleared area, but the bitmap for
    // saving has to be really transparent there.
    EXPECT_EQ(test::premultipliedAt(view.processedCGImageForSaving(), 105, 20)[3], 0);
}

// Each edit that affects the processed bitmap moves the generation on, and a result is taken only
// if it was made for the generation still current when it arrives.
TEST_F(CanvasEffects, UndoDuringTheJobDropsItsResultAndTheNextDrawAsksAgain)
{
    show(islands());
    view.setMarkupTool(MarkupTool::instantAlpha);
    click({15 - 60, 20 - 30});
    view.displayCGImage(); // starts the job for the blue seed
    // Remembered before the undo, which makes this number out of date while the job may still be
    // running.
    const quint64 started = view.processingGeneration();

    view.undoLastMarkup();
    // Waits for the pool instead of for a valid result, since the dropped job must not produce
    // one.
    waitForJobs();
    // The stale result touched nothing.
    EXPECT_FALSE(view.processedImageIsValid());
    EXPECT_FALSE(view.processedImage());
    // The dropped job leaves its number behind. A number here that differs from the current
    // generation therefore does not mean the current edits are being processed, and it must not
    // hold back the next request.
    EXPECT_EQ(view.processingInFlightGeneration(), started);
    EXPECT_EQ(test::straightAt(view.displayCGImage(), 15, 20), blue);

    // Blue and then black removed; undoing black while its job runs leaves only blue removed.
    click({15 - 60, 20 - 30});
    view.displayCGImage();
    // Lets the blue removal finish, so the next click starts from a settled state.
    waitForJobs();
    click({60 - 60, 45 - 30});
    view.displayCGImage();
    // Takes back the black removal while its job may be running, which makes that job stale as
    // well.
    view.undoLastMarkup();
    view.displayCGImage(); // a job for the current generation
    EXPECT_EQ(view.processingInFlightGeneration(), view.processingGeneration());
    ASSERT_TRUE(test::waitUntil([&] { return view.processedImageIsValid(); }));
    const QImage processed = *view.processedImage();
    EXPECT_EQ(test::premultipliedAt(processed, 15, 20)[3], 0);
    // Had the stale job's result been taken, this pixel would be transparent too.
    EXPECT_EQ(test::premultipliedAt(processed, 60, 45), black);
}

TEST_F(CanvasEffects, MosaicStrokeHidesWhatItCoversOnScreenWithHardOrFeatheredEdges)
{
    // One-pixel black and white columns: a mosaic cell takes one colour, so inside the brush
    // neighbouring columns look alike.
    const QImage stripes = test::makeImage(360, 180, [](int x, int) {
        return x % 2 ? Rgba{255, 255, 255, 255} : black;
    });
    // Each row is a brush edge, a turn and a magnification that together choose how the effect is
    // drawn.
    struct Case {
        double softness;
        int quarterTurns;
        int zoom; // a hard edge magnified is clipped on screen rather than masked
    };
    for (const Case c : {Case{0, 0, 1}, Case{0, 1, 1}, Case{0, 0, 3}, Case{1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "softness " << c.softness << " turns " << c.quarterTurns
                                        << " zoom " << c.zoom);
        // Drops the items of the row before, which would otherwise still hide pixels in this one.
        view.prepareToFitWindow();
        show(stripes, c.quarterTurns);
        // Enlarged after show() has sized the canvas to the image. At zoom 3 it is 1080 × 540, the
        // same proportions as the image, so the fit becomes 3.
        view.resize(view.size() * c.zoom);
        view.setMarkupTool(MarkupTool::mosaic);
        MarkupStyle style;
        style.privacyBrushSize = 40;
        style.privacyEdgeSoftness = c.softness;
        view.setMarkupStyle(style);

        // Column contrast of source pixels (x, x + 1) on row y, as drawn.
        QImage shown;
        // Reads `shown` by reference, so a fresh grab must be stored there after every step that
        // changes the picture. Index 1 is green, which stands for all channels because the picture
        // is grey. Untouched neighbours differ by 255, and two columns in the same mosaic cell by
        // about 0.
        const auto contrast = [&](int x, int y) {
            return std::abs(test::straightAt(shown, onScreen(x, y).x(), onScreen(x, y).y())[1]
                            - test::straightAt(shown, onScreen(x + 1, y).x(), onScreen(x + 1, y).y())[1]);
        };

        // A stroke along the middle row from x 80 to 280 (pixels), radius 20.
        press({-100, 0});
        for (int i = 1; i <= 10; ++i)
            dragTo({-100 + 20.0 * i, 0});
        // A turned image is drawn through a filter that can blur a level off.
        const auto hidden = [&](int x, int y) { return contrast(x, y) <= 3; };
        const auto visible = [&](int x, int y) { return contrast(x, y) >= 250; };
        shown = screen();
        // A looser limit than `hidden`, because it has to hold for the feathered brush as well.
        EXPECT_LT(contrast(180, 90), 40) << "the stroke shows while it is drawn";
        release({100, 0});
        shown = screen();

        EXPECT_TRUE(visible(10, 90)) << "left of the stroke";
        // Row 160 lies 70 below the middle, far outside the radius of 20.
        EXPECT_TRUE(visible(180, 90 + 70)) << "far below the stroke";
        if (c.softness == 0) {
            EXPECT_TRUE(hidden(180, 90));
            // The middle line runs between rows 89 and 90. The centres of rows 107 and 72 are both
            // 17.5 from it, so this pair checks the two sides at equal distance, just inside the
            // radius.
            EXPECT_TRUE(hidden(180, 90 + 17));
            EXPECT_TRUE(hidden(180, 90 - 18));
            // Row 113 is centred 23.5 from the middle line, past the radius of 20.
            EXPECT_TRUE(visible(180, 90 + 23));
            // The stroke ends at pixel 280 and its cap reaches 20 further, to 300. Columns 294 and
            // 295 are inside that, 304 and 305 beyond it.
            EXPECT_TRUE(hidden(294, 90)) << "inside the round cap";
            EXPECT_TRUE(visible(304, 90)) << "past the round cap";
        } else {
            // Feather radius 40 × 1 ÷ 4 = 10: the edge fades over tens of pixels.
            EXPECT_LT(contrast(180, 90), 40);
            // Limits on both sides: at 17.5 from the middle the stripes must be partly hidden,
            // neither gone as with a hard edge nor untouched.
            EXPECT_GT(contrast(180, 90 + 17), 40);
            EXPECT_LT(contrast(180, 90 + 17), 215);
            // Past the radius the fade goes on, so the contrast is still below the full 255.
            EXPECT_GT(contrast(180, 90 + 23), 40);
            EXPECT_LT(contrast(180, 90 + 23), 245);
            // Row 140 is about 30 past the edge, where the fade has to be over.
            EXPECT_TRUE(visible(180, 90 + 50));
        }
    }
}

TEST_F(CanvasEffects, ALargeImagesFirstBrushEffectIsMadeOnThePoolAndAStaleOneIsDropped)
{
    // Stripes as above, on a bitmap too large to filter while painting.
    const QImage stripes = test::makeImage(1400, 800, [](int x, int) {
        return x % 2 ? Rgba{255, 255, 255, 255} : black;
    });
    show(stripes);
    // Set directly, without mouse events, so the effect is first needed by the next paint. The
    // stroke runs through the image's centre, pixel (700, 400).
    view.setMarkupItems({item(MarkupItemKind::mosaic, {{-300, 0}, {300, 0}})});
    const auto contrast = [&](const QImage& shown, int x, int y) {
        return std::abs(test::straightAt(shown, onScreen(x, y).x(), onScreen(x, y).y())[1]
                        - test::straightAt(shown, onScreen(x + 1, y).x(), onScreen(x + 1, y).y())[1]);
    };

    // This paint finds no effect in the cache, starts one on the pool and returns without waiting
    // for it.
    QImage shown = screen();
    EXPECT_TRUE(view.isMakingPrivacyEffect());
    // The cache is asked with a kind and the bitmap the effect was made from; an effect made from
    // another bitmap does not count.
    EXPECT_FALSE(view.privacyEffectCache().contains(MarkupItemKind::mosaic, view.displayCGImage()));
    EXPECT_GT(contrast(shown, 700, 400), 40) << "the outline shows while the effect is made";

    // The image changes under the running job: its result no longer fits and is dropped.
    view.setImageAdjustments({0.1, 1, 1});
    // Paints again with the adjusted bitmap while the first job may still be running, so an effect
    // for the new bitmap is wanted too.
    screen();
    ASSERT_TRUE(test::waitUntil([&] { return !view.isMakingPrivacyEffect(); }, 20000));
    // The lookup uses the bitmap shown now, so an effect kept from before the adjustment would
    // fail here.
    EXPECT_TRUE(view.privacyEffectCache().contains(MarkupItemKind::mosaic, view.displayCGImage()));
    shown = screen();
    EXPECT_LE(contrast(shown, 700, 400), 3) << "the effect appears once made";
    // The paint just above found the effect in the cache and started nothing new.
    EXPECT_FALSE(view.isMakingPrivacyEffect()) << "made once";
}

TEST_F(CanvasEffects, BrushEffectsOutliveAnUndoOnlyWhileTheyMatchWhatIsShown)
{
    show(islands());
    view.setMarkupItems({item(MarkupItemKind::mosaic, {{0, 0}, {10, 0}}), item(MarkupItemKind::blur, {{0, 10}})});
    EditSnapshot withTheItem;
    withTheItem.markupItems = {view.markupItems()[0]};
    // The top snapshot holds the mosaic alone, so the first undo removes the blur. The empty one
    // below it is the state the later undo leads back to.
    view.setMarkupUndoStack({{}, withTheItem});
    screen();
    // An image this small has its effects made during the paint itself, so both are there without
    // any waiting.
    ASSERT_EQ(view.privacyEffectCache().count(), 2);

    view.undoLastMarkup(); // the blur stroke
    // Undoing a stroke leaves the bitmap underneath unchanged, so both effects stay usable, even
    // the blur that no item uses now.
    EXPECT_EQ(view.privacyEffectCache().count(), 2);
    EXPECT_TRUE(view.privacyEffectCache().contains(MarkupItemKind::mosaic, view.image()));

    view.setImageAdjustments({0.3, 1, 1});
    // The adjustment changes the bitmap shown, so the effects are dropped at once, before any
    // paint.
    EXPECT_EQ(view.privacyEffectCache().count(), 0);
    // Fills the cache again, this time from the adjusted bitmap, so that the undo has something to
    // drop.
    screen();
    view.undoLastMarkup();
    EXPECT_EQ(view.privacyEffectCache().count(), 0) << "made from the adjusted bitmap";
}

TEST_F(CanvasEffects, SavePipelineBurnsMarkupInThenTurnsAndMirrors)
{
    // Every pixel its own colour, so any misplaced pixel shows.
    const QImage source = test::makeImage(8, 4, [](int x, int y) { return Rgba{30 * x, 60 * y, 100, 255}; });
    show(source);
    MarkupItem box = item(MarkupItemKind::rectangle, {{-3.5, -1.5}, {-1.5, -0.5}}); // pixels (0.5, 0.5)–(2.5, 1.5)
    box.style.lineWidth = 1;
    box.style.strokeColor = MarkupColor::black;
    box.style.fillColor = MarkupColor::black;
    view.setMarkupItems({box});
    // Items stay in the coordinates of the unturned image, so turning afterwards does not change
    // what the box covers in the source.
    view.setQuarterTurns(1);
    view.setMirroredHorizontally(true);

    const QImage saved = ImageCanvasOperations::flattenedImage(view);
    ASSERT_EQ(saved.size(), QSize(4, 8));
    // A clockwise quarter turn and then a left-right flip is a transpose.
    for (int y = 0; y < 4; ++y) {
        // x and y run over the source and the saved image is read at (y, x). Source pixel (5, 3)
        // turns to (0, 5) and flips to (3, 5).
        for (int x = 0; x < 8; ++x) {
            const bool underBox = x <= 2 && y <= 1;
            // Black is checked in the middle column of the box and the untouched source from x 4
            // on; the columns at the box's side edges are not compared here.
            if (x == 1 && underBox) {
                EXPECT_EQ(test::premultipliedAt(saved, y, x), black) << x << "," << y;
            } else if (!underBox && x >= 4) {
                EXPECT_EQ(test::premultipliedAt(saved, y, x), test::premultipliedAt(source, x, y)) << x << "," << y;
            }
        }
    }
    // A pixel below the box in column 0, the end of the picture that the loop does not compare
    // with the source.
    EXPECT_EQ(test::premultipliedAt(saved, 3, 0), test::premultipliedAt(source, 0, 3));
    // A file that is not on screen is saved from its state by the same steps.
    const QImage offScreen = ImageComposition::flattened(source, source.size(), view.editState());
    // QImage equality also compares the format, so both are brought to the same one first.
    EXPECT_EQ(offScreen.convertToFormat(QImage::Format_RGBA8888_Premultiplied),
              saved.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
}

TEST_F(CanvasEffects, ResizingBakesTheMarkupInAndCountsAsARasterEdit)
{
    show(test::makeFilled(100, 100, {255, 255, 255, 255}));
    MarkupItem box = item(MarkupItemKind::rectangle, {{-50, -50}, {0, 50}}); // the left half
    box.style.fillColor = MarkupColor::black;
    box.style.strokeColor = MarkupColor::black;
    view.setMarkupItems({box});
    view.setMarkupUndoStack({{}});
    view.setQuarterTurns(1); // the left half turns to the top
    view.zoom(3, view.viewCenter());

    // A side of zero is refused, and the item and the change count show that nothing was touched.
    EXPECT_FALSE(view.resizeImage(0, 50));
    EXPECT_EQ(view.markupItems().size(), 1);
    EXPECT_EQ(changes, 0);

    ASSERT_TRUE(view.resizeImage(50, 30));
    EXPECT_EQ(view.image().size(), QSize(50, 30));
    EXPECT_EQ(view.imageNominalSize(), QSizeF(50, 30));
    // The turned picture is black in its upper half, so of 30 rows the first 15 are black: row 5
    // is, row 25 is not.
    EXPECT_EQ(test::premultipliedAt(view.image(), 25, 5), black);
    EXPECT_EQ(test::premultipliedAt(view.image(), 25, 25), (Rgba{255, 255, 255, 255}));
    // Item and turn are part of the pixels now. Left in place they would be applied a second time.
    EXPECT_TRUE(view.markupItems().isEmpty());
    EXPECT_TRUE(view.hasRasterEdits());
    EXPECT_EQ(view.quarterTurns(), 0);
    EXPECT_TRUE(view.fitsWindow());
    // The smaller ratio wins: 100 / 50 = 2 against 100 / 30 = 3.33.
    EXPECT_DOUBLE_EQ(view.scale(), 2); // 100 × 100 view, 50 × 30 image
    EXPECT_EQ(changes, 1);

    // Undone, the image, its item and its turn come back; redone, the resize again.
    const QImage resized = view.image();
    view.undoLastMarkup();
    EXPECT_EQ(view.image().size(), QSize(100, 100));
    EXPECT_FALSE(view.hasRasterEdits());
    EXPECT_EQ(view.markupItems(), QList<MarkupItem>{box});
    EXPECT_EQ(view.quarterTurns(), 1);
    EXPECT_TRUE(view.canRedo());
    view.redoLastMarkup();
    EXPECT_EQ(view.image().cacheKey(), resized.cacheKey());
    EXPECT_TRUE(view.markupItems().isEmpty());
    EXPECT_TRUE(view.hasRasterEdits());
    EXPECT_EQ(view.quarterTurns(), 0);
    // One report each for the resize, the undo and the redo; the refused resize gave none.
    EXPECT_EQ(changes, 3);
}

TEST_F(CanvasEffects, CommittingASavedImageClearsEveryEditAndRefits)
{
    show(islands());
    // A square canvas, so that the committed image of other proportions needs a new fit.
    view.resize(240, 240);
    view.setMarkupItems({item(MarkupItemKind::line, {{-20, 0}, {20, 0}}),
                         item(MarkupItemKind::backgroundRemoval, {{0, 0}})});
    view.selectMarkupItem(0);
    view.setMarkupTool(MarkupTool::rectangularSelection);
    press({-50, -20});
    dragTo({-30, -10});
    release({-30, -10});
    ASSERT_TRUE(view.selectionRect());
    // From here on every edit state gets a value other than its default, so the checks after the
    // commit cannot pass by accident.
    view.setQuarterTurns(3);
    view.setMirroredVertically(true);
    view.setImageAdjustments({0.2, 1, 1});
    view.setHasRasterEdits(true);
    view.zoom(5, view.viewCenter());
    // Set back so that only the commit itself is measured.
    changes = 0;

    view.commitSavedImage(test::makeFilled(60, 120, red));
    EXPECT_EQ(view.imageNominalSize(), QSizeF(60, 120));
    EXPECT_TRUE(view.markupItems().isEmpty());
    EXPECT_TRUE(view.markupUndoStack().isEmpty());
    EXPECT_FALSE(view.selectedItemIndex());
    EXPECT_FALSE(view.selectionRect());
    EXPECT_EQ(view.quarterTurns(), 0);
    EXPECT_FALSE(view.isMirroredVertically());
    EXPECT_TRUE(view.imageAdjustments().isNeutral());
    EXPECT_FALSE(view.hasRasterEdits());
    EXPECT_TRUE(view.fitsWindow());
    // 240 / 120 = 2 is smaller than 240 / 60 = 4. The earlier zoom of 5 is gone.
    EXPECT_DOUBLE_EQ(view.scale(), 2);
    // Taking over a saved image is not an edit and is not reported as one.
    EXPECT_EQ(changes, 0);
    // Nothing left to process: the saved bitmap is shown as it is.
    EXPECT_EQ(view.displayCGImage().cacheKey(), view.image().cacheKey());
}

TEST_F(CanvasEffects, AdjustmentsPreviewAtScreenSizeWhileSavingUsesEveryPixel)
{
    show(test::makeFilled(1600, 800, {100, 100, 100, 255}));
    view.resize(400, 400);
    // An equal cacheKey means the same bitmap and not merely equal pixels, so no copy was made.
    EXPECT_EQ(view.displayCGImage().cacheKey(), view.image().cacheKey()) << "neutral shows the image itself";

    view.setImageAdjustments({0.2, 1, 1});
    const QImage preview = view.displayCGImage();
    // The fit is 400 / 1600 = 0.25, so the preview needs 400 × 200 pixels.
    EXPECT_EQ(preview.size(), QSize(400, 200));
    EXPECT_GT(test::straightAt(preview, 200, 100)[0], 130);

    const QImage saved = view.processedCGImageForSaving();
    EXPECT_EQ(saved.size(), QSize(1600, 800));
    // (800, 400) × 0.25 is (200, 100). The image has a single colour, so scaling changes no level
    // and both paths must give the same value.
    EXPECT_EQ(test::straightAt(saved, 800, 400), test::straightAt(preview, 200, 100));

    // Once the adjustments rest the full bitmap is shown.
    ASSERT_TRUE(test::waitUntil([&] { return !view.isPreviewingAdjustments(); }));
    EXPECT_EQ(view.displayCGImage().size(), QSize(1600, 800));
}

namespace {
// The distinct colours of a square of the canvas.
QSet<QRgb> coloursIn(const QImage& shot, QRect square)
{
    QSet<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            colours.insert(shot.pixel(x, y));
    return colours;
}
} // namespace

TEST_F(CanvasEffects, PixelsOneSeesThroughShowACheckerboardAndTheMarginsStayPlain)
{
    struct Case {
        const char* name;
        int width;
        bool clearRightHalf;
        bool removeBlue;
    };
    for (const Case c : {Case{"opaque", 200, false, false}, Case{"clear half", 200, true, false},
                         Case{"instant alpha", 200, false, true}, Case{"large, clear half", 2400, true, false}}) {
        SCOPED_TRACE(c.name);
        // A canvas of its own for each row, so no item or finished job carries over; the fixture's
        // view is not used.
        ZoomableImageView canvas;
        canvas.resize(400, 400);
        const int w = c.width;
        // Half as high as wide in both sizes, so either one fills the 400 wide canvas as 400 ×
        // 200.
        const int h = w / 2;
        const QImage image = test::makeImage(w, h, [&](int x, int) {
            return x >= w / 2 ? (c.clearRightHalf ? Rgba{0, 0, 0, 0} : blue) : red;
        });
        canvas.setImage(image);
        canvas.recomputeFit();
        if (c.removeBlue)
            canvas.setMarkupItems({item(MarkupItemKind::backgroundRemoval, {QPointF(w / 4.0, 0)})});
        // The first paint sets the background work going; the picture is taken by the second grab,
        // once the pool is done.
        canvas.grab();
        waitForJobs();
        // Without an alpha channel the pixels read back as opaque and compare directly with
        // qRgb().
        const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The image spans y 100…300 of the canvas; its right half starts at x 200.
        const QSet<QRgb> right = coloursIn(shot, QRect(240, 180, 32, 32));
        const QSet<QRgb> left = coloursIn(shot, QRect(100, 180, 32, 32));
        const QSet<QRgb> margin = coloursIn(shot, QRect(100, 20, 32, 32));
        EXPECT_EQ(left, QSet<QRgb>{qRgb(255, 0, 0)});
        EXPECT_EQ(margin, QSet<QRgb>{SystemColors::windowBackground().rgb()});
        // Exactly two colours also means that no blue is left and that no blended shade lies
        // between the squares.
        if (c.clearRightHalf || c.removeBlue)
            EXPECT_EQ(right.size(), 2) << "two greys of a checkerboard";
        else
            EXPECT_EQ(right, QSet<QRgb>{qRgb(0, 0, 255)});
    }
}
