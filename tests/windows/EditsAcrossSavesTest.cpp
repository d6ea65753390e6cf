// SPDX-License-Identifier: GPL-3.0-or-later
// Edits carried through several steps of a real window: adjust, save, draw, save again; adjust
// and resize. Each step is driven through the widgets a user touches.

#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "panels/ImageAdjustmentsPanel.h"
#include "panels/ImageSizeEditorView.h"
#include "panels/MarkupStripButton.h"
#include "panels/MarkupToolbarView.h"
#include "panels/Popover.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/Saving.h"
#include "support/WindowCleanup.h"
#include "views/ContentView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/SegmentedControl.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Carries edits through several saves, undos, a resize and a crop in a real window, and compares
// the file on disk with the canvas and the model, so that an edit applied twice, lost or moved
// shows up in pixels or state. EditingWindow writes a fixture picture, opens it, waits for the
// image and turns the markup strip on; its methods then set the brightness and drag on the canvas.
// Drag points are image points measured from the picture's centre with y growing downwards, while
// colour samples are fractions from its top-left corner. Tests let the window settle after a save,
// because the save itself causes refreshes.
void click(QWidget* widget)
{
    // A failed assertion leaves this helper alone; the calling test records the failure and
    // carries on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    processPendingEvents();
}

// The mean of the three channels over a part of an image, given in fractions of its size.
double meanOf(const QImage& image, QRectF part = QRectF(0, 0, 1, 1))
{
    // Files and canvas pictures may differ in format, so both are brought to one format before
    // they are averaged.
    const QImage straight = image.convertToFormat(QImage::Format_RGB32);
    // Fractions become whole pixels by cutting off. For 320 x 240 the part (0.25, 0.25, 0.75,
    // 0.75) starts at (80, 60) and measures 240 x 180.
    const QRect area(int(part.left() * straight.width()), int(part.top() * straight.height()),
                     int(part.width() * straight.width()), int(part.height() * straight.height()));
    double sum = 0;
    // QRect's bottom() and right() name the last row and column inside the area, hence the
    // inclusive loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = straight.pixel(x, y);
            sum += qRed(p) + qGreen(p) + qBlue(p);
        }
    // An image that failed to load has no pixels, which gives 0/0; that NaN makes the comparisons
    // using it fail.
    return sum / (3.0 * area.width() * area.height());
}

// A window showing one photo with the markup strip on.
struct EditingWindow {
    ScriptedDesktopServices::Installation services;
    // Declared before the path because members are initialised in this order, and the path's
    // initialiser saves the picture into this folder.
    QTemporaryDir folder;
    QString path;
    DocumentModel* model = new DocumentModel;
    ViewerWindow* window = nullptr;
    ZoomableImageView* canvas = nullptr;
    MarkupToolbarView* strip = nullptr;

    explicit EditingWindow(const vips::VImage& picture, const QString& name)
        : path(fixtures::save(picture, folder, name))
    {
        model->open({fixtures::url(path)});
        window = DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
        window->resize(1100, 700);
        EXPECT_TRUE(waitUntil([&] { return NativeToolbarRegistry::shared().controller(window) != nullptr; }));
        auto* content = window->findChild<ContentView*>();
        // The viewer appears first and its image is loaded later, so both are waited for before
        // the canvas is used.
        EXPECT_TRUE(waitUntil([&] {
            return content->imageViewer() && !content->imageViewer()->canvas()->image().isNull();
        }));
        expectQuietFor(20);
        canvas = content->imageViewer()->canvas();
        click(NativeToolbarRegistry::shared().controller(window)->quickMarkupControl()->segment(0));
        EXPECT_TRUE(waitUntil([&] {
            // Looked up again on each round, since the strip may not exist until the click has
            // been handled.
            strip = window->findChild<MarkupToolbarView*>();
            return strip && strip->isVisible();
        }));
        expectQuietFor(20);
    }
    // Runs before the members are destroyed, so the windows are gone before the folder is removed
    // and the scripted services end.
    ~EditingWindow() { closeAllWindows(); }

    ImageAdjustmentsPanel* openAdjustments()
    {
        click(strip->imageAdjustmentsButton());
        // Null when the click opened no popover or the popover holds another panel.
        return strip->presentedPopover() ? strip->presentedPopover()->findChild<ImageAdjustmentsPanel*>() : nullptr;
    }
    void closePopover()
    {
        QTest::keyClick(strip->presentedPopover(), Qt::Key_Escape);
        processPendingEvents();
    }
    void setBrightness(double brightness)
    {
        ImageAdjustmentsPanel* panel = openAdjustments();
        ASSERT_NE(panel, nullptr);
        // The slider counts whole steps. Rounding keeps a product that lands just below a whole
        // number from losing a step.
        panel->sliders()[0]->setValue(int(std::lround(brightness * ImageAdjustmentsPanel::stepsPerUnit)));
        closePopover();
    }
    // A press, a few drags and a release between two image points.
    void drag(QPointF from, QPointF to)
    {
        // Mapping through the canvas geometry lets tests name image points whatever the zoom and
        // window size.
        const QTransform toView = canvas->canvasGeometry().imageToView();
        QTest::mousePress(canvas, Qt::LeftButton, {}, toView.map(from).toPoint());
        // The sixth move lands on the end point, so the release adds no jump. From (-60, -40) to
        // (20, 30) the third move is at (-20, -5).
        for (int i = 1; i <= 6; ++i) {
            const QPointF at = toView.map(from + (to - from) * (i / 6.0));
            // A move names no button of its own; the left button in the held set is what makes it
            // a drag.
            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, toView.map(to).toPoint());
        processPendingEvents();
    }
    // The adjusted picture with the markup drawn over it, to compare with what a save writes.
    QImage shown() { return canvas->composedCGImage(canvas->processedCGImageForSaving()); }
};

} // namespace

// If the adjustment stayed active after the first save, the second save would brighten pixels that
// are already bright. The short stroke exists to give that second save something to write.
TEST(EditsAcrossSaves, AnAdjustmentIsWrittenOnceThroughSaveDrawAndSaveAgain)
{
    // A photo of middling brightness, so a brighter one does not clip.
    const vips::VImage photo = (fixtures::detailed(320, 240) * 0.37)
                                   .cast(VIPS_FORMAT_UCHAR)
                                   .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The brackets hold a libvips save option, JPEG quality 95, which keeps compression from
    // disturbing the means much.
    EditingWindow w(photo, QStringLiteral("photo.jpg[Q=95]"));
    const double original = meanOf(QImage(w.path));
    w.setBrightness(0.28);
    ASSERT_TRUE(w.model->isCurrentDocumentEdited());
    ASSERT_TRUE(saveAndWait(*w.model));
    // Starts at pixel (80, 60). The later stroke runs from about (10, 10) to (30, 20), outside
    // this part, so a change here can only come from the adjustment or the recompression.
    const QRectF untouched(0.25, 0.25, 0.75, 0.75);
    const double first = meanOf(QImage(w.path));
    const double firstUntouched = meanOf(QImage(w.path), untouched);
    // Without a clear rise here, the later checks for an unchanged brightness would prove little.
    EXPECT_GT(first, original + 30) << "the file is brighter";

    // After the refreshes the save causes, the canvas shows the file as written, unadjusted, and
    // the panel says so.
    expectQuietFor(30);
    EXPECT_FALSE(w.model->isCurrentDocumentEdited());
    EXPECT_TRUE(w.canvas->imageAdjustments().isNeutral());
    EXPECT_TRUE(w.model->imageAdjustments().isNeutral());
    EXPECT_NEAR(meanOf(w.shown()), first, 1);
    ImageAdjustmentsPanel* panel = w.openAdjustments();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sliders()[0]->value(), 0);
    EXPECT_EQ(panel->valueLabels()[0]->text(), QStringLiteral("0.00"));
    w.closePopover();

    // A short stroke in the top-left corner, saved: the rest of the picture is as before.
    click(w.strip->toolButton(MarkupTool::sketch));
    w.drag(QPointF(-150, -110), QPointF(-130, -100));
    ASSERT_TRUE(w.model->isCurrentDocumentEdited());
    ASSERT_TRUE(saveAndWait(*w.model));
    EXPECT_NEAR(meanOf(QImage(w.path), untouched), firstUntouched, 1) << "the brightness is not burnt in again";
    // The stroke covers too small a share of the 76,800 pixels to move the overall mean by a
    // level.
    EXPECT_NEAR(meanOf(QImage(w.path)), first, 1);
}

TEST(EditsAcrossSaves, AResizeBakesTheAdjustmentOnceAndKeepsTheMarkupColours)
{
    EditingWindow w(fixtures::solid(200, 160, QColor(90, 90, 90)), QStringLiteral("grey.png"));
    MarkupStyle yellow = w.model->markupStyle();
    yellow.strokeColor = MarkupColor::yellow;
    yellow.fillColor = MarkupColor::yellow;
    // Applied before drawing, so the new rectangle takes the yellow for both its line and its
    // fill.
    w.model->applyMarkupStyle(yellow);
    w.model->selectMarkupTool(MarkupTool::rectangle);
    // Covers pixels 40 to 80 both ways, which is 0.2 to 0.4 of the width and 0.25 to 0.5 of the
    // height. The later colour sample at (0.3, 0.4) lies inside, before and after the resize.
    w.drag(QPointF(-60, -40), QPointF(-20, 0));
    w.setBrightness(0.28);
    // This part lies clear of the rectangle, so it measures the adjusted grey alone.
    const double adjusted = meanOf(w.shown(), QRectF(0.6, 0.6, 0.3, 0.3));
    ASSERT_GT(adjusted, 140);

    // This button opens the image size sheet. The cast below gives null if no sheet, or one of
    // another type, came up.
    click(w.strip->fillPresetMenu());
    auto* sheet = qobject_cast<ImageSizeEditorView*>(w.strip->imageSizeSheet());
    ASSERT_NE(sheet, nullptr);
    // Only the width is entered; the height follows the proportions, 160 x 100 / 200 = 80, as the
    // saved size confirms.
    sheet->setWidthValue(100);
    click(sheet->okButton());
    ASSERT_TRUE(waitUntil([&] { return w.canvas->image().width() == 100; }));
    // The next thing the user does refreshes the window.
    click(w.strip->toolButton(MarkupTool::sketch));
    expectQuietFor(30);

    EXPECT_TRUE(w.canvas->imageAdjustments().isNeutral()) << "the resize carries the adjustment in its pixels";
    EXPECT_TRUE(w.model->imageAdjustments().isNeutral());
    EXPECT_NEAR(meanOf(w.shown(), QRectF(0.6, 0.6, 0.3, 0.3)), adjusted, 1);
    const QColor rectangle = fixtures::colourAt(w.shown(), 0.3, 0.4);
    EXPECT_TRUE(fixtures::near(rectangle, platformColor(MarkupColor::yellow), 3))
        << rectangle.name().toStdString() << " keeps the yellow it was drawn in";

    ASSERT_TRUE(saveAndWait(*w.model));
    const QImage saved(w.path);
    EXPECT_EQ(saved.size(), QSize(100, 80));
    EXPECT_NEAR(meanOf(saved, QRectF(0.6, 0.6, 0.3, 0.3)), adjusted, 1);
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.3, 0.4), platformColor(MarkupColor::yellow), 3));
}

TEST(EditsAcrossSaves, ATurnAfterASaveIsUndoneAndRedoneAndSavedOnce)
{
    EditingWindow w(fixtures::quadrants(200, 120), QStringLiteral("quadrants.png"));
    w.model->rotate();
    ASSERT_TRUE(saveAndWait(*w.model));
    EXPECT_EQ(QImage(w.path).size(), QSize(120, 200));
    expectQuietFor(20);
    // Undo must not reach back past the save, or it would turn a picture whose file already holds
    // the turn.
    EXPECT_FALSE(w.model->markupCommands().canUndo) << "the saved file is where the history starts";

    w.model->rotate();
    EXPECT_TRUE(w.model->isCurrentDocumentEdited());
    w.model->undoMarkup();
    // Turns are counted from the saved file, so zero here means the picture as saved, which is
    // already one turn away from the fixture.
    EXPECT_EQ(w.canvas->quarterTurns(), 0);
    EXPECT_FALSE(w.model->isCurrentDocumentEdited());
    ASSERT_TRUE(w.model->markupCommands().canRedo);
    w.model->redoMarkup();
    EXPECT_EQ(w.canvas->quarterTurns(), 1);
    EXPECT_TRUE(w.model->isCurrentDocumentEdited());
    ASSERT_TRUE(saveAndWait(*w.model));
    const QImage saved(w.path);
    // The size is that of the fixture again, which cannot tell two turns from none; the corner
    // colours below do.
    ASSERT_EQ(saved.size(), QSize(200, 120));
    // Two clockwise turns in all: upside down, white top-left.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.25, 0.25), QColor(Qt::white), 4));
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.75, 0.75), QColor(Qt::red), 4));
}

TEST(EditsAcrossSaves, ACropToTheOutlineMovesTheMarkupIsUndoneAndSavedAsARasterEdit)
{
    struct Case {
        const char* name;
        MarkupTool outline;
        // Whether the saved picture is transparent where the outline leaves its corners out.
        bool cornersClear;
    };
    // A rectangle keeps its corners and an ellipse clears them, but JPEG has no alpha channel, so
    // the third case must end up with opaque corners.
    for (const Case c : {Case{"crop.png", MarkupTool::rectangularSelection, false},
                         Case{"crop.png", MarkupTool::ellipticalSelection, true},
                         Case{"crop.jpg[Q=95]", MarkupTool::ellipticalSelection, false}}) {
        SCOPED_TRACE(c.name);
        EditingWindow w(fixtures::solid(200, 160, QColor(40, 90, 200)), QString::fromLatin1(c.name));
        // A line across what will be kept.
        w.model->selectMarkupTool(MarkupTool::line);
        w.drag(QPointF(-50, 0), QPointF(10, 0));
        w.model->selectMarkupTool(c.outline);
        // Spans 80 x 70 with its centre at (-20, -5), and encloses the whole line drawn before it.
        w.drag(QPointF(-60, -40), QPointF(20, 30));
        ASSERT_TRUE(w.model->markupCommands().hasAreaSelection);
        w.model->cropToSelection();

        ASSERT_EQ(w.canvas->image().size(), QSize(80, 70)) << "the outline's size in pixels";
        EXPECT_FALSE(w.model->markupCommands().hasAreaSelection);
        EXPECT_TRUE(w.model->isCurrentDocumentEdited());
        // Markup moves by the offset of the new centre: -50 + 20 = -30 and 0 + 5 = 5, so the
        // line's left end becomes (-30, 5).
        ASSERT_EQ(w.canvas->markupItems().size(), 1);
        // The crop's centre, (-20, -5) before, is the image's centre now.
        EXPECT_EQ(w.canvas->markupItems()[0].points, (QList<QPointF>{{-30, 5}, {30, 5}}));

        w.model->undoMarkup();
        EXPECT_EQ(w.canvas->image().size(), QSize(200, 160));
        // One undo has to restore the picture and the markup positions together.
        EXPECT_EQ(w.canvas->markupItems()[0].points, (QList<QPointF>{{-50, 0}, {10, 0}}));
        w.model->redoMarkup();
        EXPECT_EQ(w.canvas->image().size(), QSize(80, 70));

        ASSERT_TRUE(saveAndWait(*w.model));
        const QImage saved(w.path);
        ASSERT_EQ(saved.size(), QSize(80, 70));
        EXPECT_EQ(qAlpha(saved.pixel(1, 1)) == 0, c.cornersClear);
        // Fifteen pixels below the centre (40, 35), so inside the ellipse as well as the
        // rectangle, and off the line.
        EXPECT_EQ(qAlpha(saved.pixel(40, 50)), 255);
        EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.5, 0.75), QColor(40, 90, 200), 6));
        // The line lies 5 below the centre at y 35, so it passes through (40, 40). The
        // background's red is 40, far below the limit.
        EXPECT_GT(saved.pixelColor(40, 40).red(), 150) << "the red line is in the file, moved with the crop";
    }
}
