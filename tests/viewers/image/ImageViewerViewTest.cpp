// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QImageReader>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
struct TwoImages {
    QTemporaryDir dir;
    // Members are initialized in this order, so the folder exists before a and b are saved into
    // it, and it is removed only after the model is gone. The two sizes differ because tests tell
    // the files apart by size.
    QUrl a = fixtures::url(fixtures::save(fixtures::quadrants(64, 48), dir, QStringLiteral("a.png")));
    QUrl b = fixtures::url(fixtures::save(fixtures::solid(30, 20, Qt::red), dir, QStringLiteral("b.png")));
    DocumentModel model;
    TwoImages() { model.open({a, b}); }
};

// Compares the size alone, so it can only tell files of different sizes apart. With no image yet
// the size is 0 × 0, which matches no size asked for here.
bool showsImageOf(ImageViewerView& viewer, QSize size)
{
    return viewer.canvas()->image().size() == size;
}
} // namespace

TEST(ImageViewerView, TheNewestFileWinsWhenSelectionsOutrunLoads)
{
    TwoImages files;
    ImageViewerView viewer(&files.model, files.a);
    viewer.resize(400, 300);
    // Asked for before the event loop has run, so the load for a is already overtaken when results
    // start to come in.
    viewer.update(files.b);
    test::finishPoolWork(); // both decodes, so a late one for a would show
    // The address and the pixels are checked separately, since a late result for a could replace
    // one and leave the other.
    EXPECT_EQ(viewer.canvas()->loadedURL(), files.b);
    EXPECT_EQ(viewer.canvas()->image().size(), QSize(30, 20));
    // Nothing in the test hands the model a canvas, so the viewer must have registered its own.
    EXPECT_EQ(files.model.imageCanvas(), viewer.canvas());
}

TEST(ImageViewerView, LeavingAFileAndComingBackRestoresItsState)
{
    TwoImages files;
    ImageViewerView viewer(&files.model, files.a);
    viewer.resize(400, 300);
    // The turn below must be made on a's own pixels, so the test waits for them first.
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {64, 48}); }));
    files.model.rotate();
    EXPECT_TRUE(files.model.editedURLs().contains(files.a));

    // openFiles keeps the order given to open: index 1 is b, index 0 is a.
    files.model.setSelectedID(files.model.openFiles()[1].id);
    viewer.update(files.b);
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {30, 20}); }));
    EXPECT_EQ(viewer.canvas()->quarterTurns(), 0) << "b starts fresh";
    EXPECT_TRUE(viewer.canvas()->fitsWindow());

    files.model.setSelectedID(files.model.openFiles()[0].id);
    viewer.update(files.a);
    // Still 64 × 48 and not 48 × 64: the canvas keeps the turn beside the pixels, in quarterTurns,
    // and image() stays unturned.
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {64, 48}); }));
    EXPECT_EQ(viewer.canvas()->quarterTurns(), 1);
    // No markup was drawn, and putting the turn back must not leave a step to undo.
    EXPECT_TRUE(viewer.canvas()->markupUndoStack().isEmpty());
}

TEST(ImageViewerView, AnUnreadableFileSaysSoAndStillEndsItsLoad)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.png"));
    fixtures::writeAll(path, "definitely not a png");
    DocumentModel model;
    model.open({fixtures::url(path)});
    ImageViewerView viewer(&model, fixtures::url(path));
    // Attached after the constructor, so this counts only a signal sent later, from the event
    // loop. It has to come for a failure too, because a window waiting to be revealed depends on
    // it.
    QSignalSpy finished(&viewer, &ImageViewerView::loadAttemptFinished);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    // The message gives the file's name without its folder.
    EXPECT_EQ(model.errorMessage(), QStringLiteral("无法读取图片：broken.png"));
    EXPECT_TRUE(viewer.canvas()->image().isNull());
}

TEST(ImageViewerView, TheCanvasFollowsTheModelsMarkupChoicesAndReportsEdits)
{
    TwoImages files;
    ImageViewerView viewer(&files.model, files.a);
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {64, 48}); }));
    MarkupStyle style;
    style.lineWidth = 9;
    files.model.setMarkupStyle(style);
    files.model.setMarkupTool(MarkupTool::ellipse);
    files.model.setMarkupEnabled(true);
    // Called for the file already on show; afterwards the canvas must hold the tool, the style and
    // the markup switch set above.
    viewer.update(files.a);
    EXPECT_TRUE(viewer.canvas()->markupEnabled());
    EXPECT_EQ(viewer.canvas()->markupTool(), MarkupTool::ellipse);
    EXPECT_EQ(viewer.canvas()->markupStyle().lineWidth, 9);

    // An edit on the canvas reaches the model through the callback the viewer installed.
    ASSERT_TRUE(viewer.canvas()->resizeImage(32, 24));
    EXPECT_TRUE(files.model.isCurrentDocumentEdited());
}

namespace {
// What the canvas looked like when the viewer first let the window be revealed.
struct FirstShown {
    bool standIn = false;
    QSizeF nominal;
    // Scale and offset are compared with the canvas again once the full image is in: equal values
    // mean the picture did not move.
    double scale = 0;
    QPointF offset;
};

// Draws with the left button between two points in image space, whose origin is the middle of the
// image. With the image centred in a 500 × 375 view at scale 0.25, (-400, -400) is sent to (150,
// 87.5). sendEvent delivers directly, so the canvas has handled the whole drag on return.
void drag(ZoomableImageView& canvas, QPointF fromImage, QPointF toImage)
{
    // Taken once before the press, so all four events use the same mapping even if the canvas
    // changes its geometry during the drag.
    const QTransform toView = canvas.canvasGeometry().imageToView();
    const auto send = [&](QEvent::Type type, QPointF imagePoint, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = toView.map(imagePoint);
        QMouseEvent event(type, at, canvas.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &event);
    };
    send(QEvent::MouseButtonPress, fromImage, Qt::LeftButton, Qt::LeftButton);
    // Qt's convention for moves: no button caused the event, while the left one is listed as held.
    // On release it is the other way round.
    send(QEvent::MouseMove, (fromImage + toImage) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, toImage, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, toImage, Qt::LeftButton, Qt::NoButton);
}
} // namespace

// A big photo shows a reduced decode first, then the full image in the same place: one window
// fit, one reveal, the same scale and offset. Small images, and formats without a reduced
// decode, load once, as before.
TEST(ImageViewerView, ABigImageShowsAReducedDecodeFirstThenTheFullImageInPlace)
{
    struct Case {
        const char* name;
        int width;
        int height;
        bool standIn;
    };
    // The first JPEG and the PNG have the same size, so only the format can explain their
    // different results. The bracketed part holds libvips save options, which is why the address
    // is built from the path save returns.
    for (const Case c : {Case{"big.jpg[Q=90]", 3000, 1500, true}, Case{"big.webp[Q=80]", 4000, 2000, true}, Case{"big.png", 3000, 1500, false},
                         Case{"small.jpg", 1200, 900, false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QUrl url = fixtures::url(fixtures::save(fixtures::quadrants(c.width, c.height), dir, QString::fromLatin1(c.name)));
        DocumentModel model;
        model.open({url});
        ImageViewerView viewer(&model, url);
        viewer.resize(400, 300);
        // The viewer is never shown, so its layout is run by hand. The canvas needs its 400 × 300
        // before the fit is computed, or the expected scale would not match.
        viewer.layout()->activate();
        QSignalSpy fits(&viewer, &ImageViewerView::imageShown);
        std::optional<FirstShown> first;
        QObject::connect(&viewer, &ImageViewerView::loadAttemptFinished, &viewer, [&] {
            ZoomableImageView* canvas = viewer.canvas();
            // Only the first signal is kept, so a later one for the full image cannot overwrite
            // what was seen at the reveal.
            if (!first)
                first = FirstShown{canvas->isShowingStandIn(), canvas->imageNominalSize(), canvas->scale(), canvas->offset()};
        });
        test::finishPoolWork();
        ASSERT_TRUE(showsImageOf(viewer, {c.width, c.height}));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->standIn, c.standIn);
        EXPECT_EQ(first->nominal, QSizeF(c.width, c.height)) << "image space is the full image's from the start";
        // For 3000 × 1500 the width decides: min(400 / 3000, 300 / 1500) = min(0.133, 0.2) =
        // 0.133. A scale worked out from the reduced decode's own size would be larger.
        EXPECT_DOUBLE_EQ(first->scale, std::min(400.0 / c.width, 300.0 / c.height)) << "fitted to the full size";
        EXPECT_EQ(fits.count(), 1) << "the window is fitted once";
        ZoomableImageView* canvas = viewer.canvas();
        EXPECT_FALSE(canvas->isShowingStandIn());
        EXPECT_DOUBLE_EQ(canvas->scale(), first->scale);
        EXPECT_EQ(canvas->offset(), first->offset);
        EXPECT_TRUE(fixtures::showsQuadrantsUpright(canvas->image()));
    }
}

// Markup drawn and a save started while only the reduced decode is on screen both work on the
// full image: the file written has every pixel, with the item drawn where it was placed.
TEST(ImageViewerView, AnEditAndASaveBeforeTheFullImageArrivesApplyToTheFullImage)
{
    QTemporaryDir dir;
    const QUrl url = fixtures::url(fixtures::save(fixtures::quadrants(3000, 1500), dir, QStringLiteral("big.jpg[Q=90]")));
    DocumentModel model;
    model.open({url});
    model.setMarkupTool(MarkupTool::rectangle);
    model.setMarkupEnabled(true);
    ImageViewerView viewer(&model, url);
    viewer.resize(400, 300);
    viewer.layout()->activate();
    bool editedDuringPreview = false;
    std::optional<bool> saved;
    QObject::connect(&viewer, &ImageViewerView::loadAttemptFinished, &viewer, [&] {
        ZoomableImageView* canvas = viewer.canvas();
        if (editedDuringPreview || !canvas->isShowingStandIn())
            return;
        // Set before the drag and the save, so a signal sent while they run returns at the check
        // above.
        editedDuringPreview = true;
        // Brings the model's rectangle tool and markup switch to the canvas before the drag needs
        // them.
        viewer.update(url);
        // From the middle at (1500, 750), this is the rectangle from pixel (500, 250) to (2500,
        // 1250) of the full image.
        drag(*canvas, {-1000, -500}, {1000, 500});
        model.save([&](bool ok) { saved = ok; });
    });
    // The full image and the save's answer may come in either order, so both are awaited.
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {3000, 1500}) && saved.has_value(); }, 20000));
    ASSERT_TRUE(editedDuringPreview);
    EXPECT_TRUE(*saved) << model.errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(model.editedURLs().contains(url));
    EXPECT_EQ(viewer.canvas()->image().size(), QSize(3000, 1500));
    // Read from the file on disk: a save of the reduced decode would show here as a smaller size.
    EXPECT_EQ(QImageReader(url.toLocalFile()).size(), QSize(3000, 1500));
    // The outline's corner is at 500 / 3000 = 250 / 1500 = 1/6 of each side. The sample at 0.1
    // lies outside the rectangle but in the same quadrant, so without the outline both would have
    // the same colour.
    const QImage written(url.toLocalFile());
    // The rectangle's outline on the quadrants, where the file had only the top-left colour.
    EXPECT_FALSE(fixtures::near(fixtures::colourAt(written, 1.0 / 6, 1.0 / 6), fixtures::colourAt(written, 0.1, 0.1), 40));
}

// A big progressive photo, whose blocks one core reads, shows no reduced decode: the window is
// fitted to its upright size at once, then its full image comes, turned upright, in place, with
// the zoom chosen meanwhile. Cut short, it says it cannot be read, as any damaged file does.
TEST(ImageViewerView, AProgressivePhotoIsFittedToItsSizeFirstThenShownWholeUpright)
{
    QTemporaryDir dir;
    // The pixels are stored on their side, 1500 wide and 3000 tall, and orientation 6 tells
    // readers to turn them a quarter clockwise, back to 3000 × 1500. The copy gives an image of
    // our own whose metadata may be set.
    vips::VImage stored = fixtures::quadrants(3000, 1500).rot270().copy();
    stored.set(VIPS_META_ORIENTATION, 6);
    const QString path = fixtures::save(stored, dir, QStringLiteral("p.jpg[Q=90,interlace]"));
    // Detailed, so what is left of it is still as many bytes as a photo of its size has.
    const QByteArray bytes = fixtures::readAll(fixtures::save(fixtures::detailed(3000, 1500), dir, QStringLiteral("d.jpg[Q=90,interlace]")));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    // The first three fifths keep the header, so the size can still be read and fitted, while the
    // pixel data ends too early to decode.
    fixtures::writeAll(cut, bytes.left(bytes.size() * 3 / 5));
    for (const QString& file : {path, cut}) {
        SCOPED_TRACE(qPrintable(file));
        const bool whole = file == path;
        const QUrl url = fixtures::url(file);
        DocumentModel model;
        model.open({url});
        ImageViewerView viewer(&model, url);
        viewer.resize(400, 300);
        viewer.layout()->activate();
        QSignalSpy fits(&viewer, &ImageViewerView::imageShown);
        std::optional<FirstShown> first;
        QObject::connect(&viewer, &ImageViewerView::loadAttemptFinished, &viewer, [&] {
            ZoomableImageView* canvas = viewer.canvas();
            if (first)
                return;
            first = FirstShown{canvas->isShowingStandIn(), canvas->imageNominalSize(), canvas->scale(), canvas->offset()};
            // Plays a user zooming while only the size is known. The scale goes from the fit's
            // 0.133 to 0.267, and the value recorded just above is the one before the zoom.
            if (canvas->isShowingStandIn())
                canvas->setScale(canvas->scale() * 2);
        });
        ASSERT_TRUE(test::waitUntil([&] {
            // The two files end differently: the whole one with pixels, the cut one with an error
            // message.
            return first && (whole ? !viewer.canvas()->image().isNull() : model.errorMessage().has_value());
        }));
        EXPECT_TRUE(first->standIn);
        // Ignoring the orientation would give 1500 × 3000 for the first file.
        EXPECT_EQ(first->nominal, QSizeF(3000, 1500));
        ZoomableImageView* canvas = viewer.canvas();
        EXPECT_FALSE(canvas->isShowingStandIn());
        if (whole) {
            EXPECT_EQ(fits.count(), 1);
            EXPECT_FALSE(model.errorMessage());
            EXPECT_DOUBLE_EQ(canvas->scale(), first->scale * 2);
            EXPECT_TRUE(fixtures::showsQuadrantsUpright(canvas->image()));
        } else {
            EXPECT_EQ(model.errorMessage(), QStringLiteral("无法读取图片：cut.jpg"));
            EXPECT_TRUE(canvas->image().isNull());
        }
    }
}

// Choosing another file while a big one is still coming drops both of its results.
TEST(ImageViewerView, TheReducedAndFullResultsOfAFileNoLongerShownAreDropped)
{
    QTemporaryDir dir;
    const QUrl big = fixtures::url(fixtures::save(fixtures::quadrants(3000, 1500), dir, QStringLiteral("big.jpg")));
    const QUrl small = fixtures::url(fixtures::save(fixtures::solid(30, 20, Qt::red), dir, QStringLiteral("small.png")));
    DocumentModel model;
    model.open({big, small});
    ImageViewerView viewer(&model, big);
    viewer.resize(400, 300);
    model.setSelectedID(model.openFiles()[1].id);
    // The event loop has not run since the viewer was given the big file, so both of its results
    // are still to be delivered.
    viewer.update(small);
    test::finishPoolWork();
    ZoomableImageView* canvas = viewer.canvas();
    EXPECT_EQ(canvas->loadedURL(), small);
    EXPECT_FALSE(canvas->isShowingStandIn());
    EXPECT_EQ(canvas->image().size(), QSize(30, 20));
    EXPECT_EQ(canvas->imageNominalSize(), QSizeF(30, 20));
}

TEST(ImageViewerView, NewMarkupOnAPhotoSeenWhollyIsAsLargeOnScreenAsAt100PercentUnlessChosen)
{
    // Answers the text tool's question from a queue, so no dialog waits for a person.
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QUrl url = fixtures::url(fixtures::save(fixtures::solid(2000, 1500, Qt::white), dir, QStringLiteral("photo.png")));
    DocumentModel model;
    model.open({url});
    ImageViewerView viewer(&model, url);
    // Exactly a quarter of the photo both ways, 500 / 2000 = 375 / 1500, so the sizes checked
    // below are four times those on screen.
    viewer.resize(500, 375);
    viewer.layout()->activate();
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {2000, 1500}); }));
    ZoomableImageView& canvas = *viewer.canvas();
    ASSERT_DOUBLE_EQ(canvas.scale(), 0.25);
    // Markup is not switched on separately here, so selecting the tool has to do it.
    model.selectMarkupTool(MarkupTool::line);
    viewer.update(url);

    drag(canvas, QPointF(-400, -400), QPointF(-400, 400));
    ASSERT_EQ(canvas.markupItems().size(), 1);
    // 12 × 0.25 gives 3 on screen, and the arrow head's 44 gives 11.
    EXPECT_DOUBLE_EQ(canvas.markupItems()[0].style.lineWidth, 12);
    EXPECT_DOUBLE_EQ(canvas.markupItems()[0].style.arrowHeadLength, 44);
    // Three points wide on screen, as a default line on a 1,000-pixel image at 100 %.
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint middle = canvas.canvasGeometry().imageToView().map(QPointF(-400, 0)).toPoint();
    int inked = 0;
    // Counts dark pixels on the row through the line's middle, from ten left of it to ten right.
    // The bounds below leave one pixel either way for smoothed edges.
    for (int x = middle.x() - 10; x <= middle.x() + 10; ++x)
        inked += qGreen(shot.pixel(x, middle.y())) < 200 ? 1 : 0;
    EXPECT_GE(inked, 2);
    EXPECT_LE(inked, 4);

    // Queued before the click, because the question is asked as a result of it.
    services->textAnswers.enqueue(QStringLiteral("Hi"));
    model.selectMarkupTool(MarkupTool::text);
    viewer.update(url);
    // Press and release at the same point make this a click, which places text.
    drag(canvas, QPointF(300, 300), QPointF(300, 300));
    ASSERT_TRUE(test::waitUntil([&] { return canvas.markupItems().size() == 2; }));
    // 96 × 0.25 is 24 on screen.
    EXPECT_DOUBLE_EQ(canvas.markupItems()[1].style.fontSize, 96);

    // A width chosen in the line style panel is the width of the next line, at any zoom.
    MarkupStyle chosen = model.markupStyle();
    // Starts from the model's current style, so the width is the only value that changes.
    chosen.lineWidth = 5;
    // With no item selected, the style applied next concerns what is drawn afterwards.
    canvas.clearMarkupItemSelection();
    model.applyMarkupStyle(chosen);
    model.selectMarkupTool(MarkupTool::line);
    viewer.update(url);
    drag(canvas, QPointF(400, -400), QPointF(400, 400));
    ASSERT_EQ(canvas.markupItems().size(), 3);
    // The chosen width is taken as it is, not divided by the scale, which would give 5 / 0.25 =
    // 20.
    EXPECT_DOUBLE_EQ(canvas.markupItems()[2].style.lineWidth, 5);
    EXPECT_DOUBLE_EQ(canvas.markupItems()[2].style.fontSize, 96) << "the text size still follows the zoom";
}
