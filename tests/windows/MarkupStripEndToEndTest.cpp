// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "panels/ImageAdjustmentsPanel.h"
#include "panels/ImageDescriptionPanel.h"
#include "panels/LineStylePanel.h"
#include "panels/LineWidthRow.h"
#include "panels/MarkupStripButton.h"
#include "panels/MarkupToolbarView.h"
#include "panels/PanelToggleButton.h"
#include "panels/Popover.h"
#include "panels/PrivacyBrushPanel.h"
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
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {
// Edits one PNG through the markup strip as a user would, with an arrow, a blur, colour
// adjustments, a description and an undone stroke, and then checks that the saved file matches the
// canvas to within one level per channel. The helpers click buttons, pick menu entries, find the
// panel in the open popover and drag between image points measured from the centre. The single
// test is one long sequence: each step builds on the tool, style and items left by earlier ones,
// and popovers are closed before drawing.
void click(QWidget* widget, QPoint at = {-1, -1})
{
    ASSERT_NE(widget, nullptr);
    // The default (-1, -1) lies outside a widget's own area, so it can stand for the centre.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at == QPoint(-1, -1) ? widget->rect().center() : at);
    processPendingEvents();
}

void chooseFromMenu(MarkupStripButton* button, QMenu* list, const QString& entry)
{
    click(button);
    // The entry's rectangle is needed for the click, so the list has to be on screen first.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // The first entry with this text is clicked and ends the helper; the failure below is reached
    // when none matches.
    for (QAction* action : list->actions())
        if (action->text() == entry)
            return click(list, list->actionGeometry(action).center());
    FAIL() << "no entry " << entry.toStdString();
}

template <typename Panel>
Panel* shownPanel(MarkupToolbarView* strip)
{
    // Null when no popover is open or when it holds a different panel, so callers check the result
    // before using it.
    return strip->presentedPopover() ? strip->presentedPopover()->findChild<Panel*>() : nullptr;
}

// A press, a drag through `steps` moves and a release, from image point `from` to `to`.
void drag(ZoomableImageView* canvas, QPointF from, QPointF to, int steps = 12)
{
    const QTransform toView = canvas->canvasGeometry().imageToView();
    const QPoint start = toView.map(from).toPoint();
    QTest::mousePress(canvas, Qt::LeftButton, {}, start);
    // Moves are spread evenly and the last one reaches the end point. The conversion to double
    // matters, since 1 / 12 in whole numbers would be 0.
    for (int i = 1; i <= steps; ++i) {
        const QPointF at = toView.map(from + (to - from) * (double(i) / steps));
        // Sent by hand so that the left button is reported as held during the move.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, toView.map(to).toPoint());
    processPendingEvents();
}

QImage straight(const QImage& image)
{
    // One format without premultiplied colour, so that channel values of two images can be
    // compared directly.
    return image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

TEST(MarkupStripEndToEnd, AnArrowABlurAndAdjustmentsMadeThroughTheStripAreSavedAsTheCanvasShowsThem)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    const QString path = fixtures::save(fixtures::quadrants(320, 240), folder, QStringLiteral("photo.png"));
    auto* model = new DocumentModel;
    model->open({fixtures::url(path)});
    ViewerWindow* window = DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
    window->resize(1200, 700);
    ASSERT_TRUE(waitUntil([&] { return NativeToolbarRegistry::shared().controller(window) != nullptr; }));
    auto* content = window->findChild<ContentView*>();
    ASSERT_TRUE(content);
    ASSERT_TRUE(waitUntil([&] {
        return content->imageViewer() && !content->imageViewer()->canvas()->image().isNull();
    }));
    processPendingEvents();
    ZoomableImageView* canvas = content->imageViewer()->canvas();

    // Markup on from the window's toolbar; the strip appears under it.
    NativeToolbarController* toolbar = NativeToolbarRegistry::shared().controller(window);
    click(toolbar->quickMarkupControl()->segment(0));
    MarkupToolbarView* strip = nullptr;
    // The strip is searched for again on each round, because it may appear only after the click is
    // handled.
    ASSERT_TRUE(waitUntil([&] {
        strip = window->findChild<MarkupToolbarView*>();
        return strip && strip->isVisible();
    }));
    processPendingEvents();

    // A red dashed arrow, 5 wide, with a shadow.
    chooseFromMenu(strip->shapeMenu(), strip->shapeMenuList(), QStringLiteral("箭头"));
    EXPECT_TRUE(strip->shapeMenu()->isHighlighted());
    // The same button serves the current tool: after a shape it opens the line style panel, and
    // after the blur tool the privacy brush panel.
    click(strip->lineWidthMenu());
    auto* lineStyle = shownPanel<LineStylePanel>(strip);
    ASSERT_NE(lineStyle, nullptr);
    // The fourth row stands for a width of 5, which the item's style confirms further down.
    click(lineStyle->lineWidthRows()[3]);
    click(lineStyle->dashButton(MarkupDashStyle::dashed));
    click(lineStyle->shadowButton());
    // Closes the popover so that the following drag goes to the canvas.
    QTest::keyClick(strip->presentedPopover(), Qt::Key_Escape);
    processPendingEvents();
    // In pixels this runs from (60, 190) to (250, 60), so its middle is at (155, 125), where the
    // saved file is sampled later.
    drag(canvas, QPointF(-100, 70), QPointF(90, -60));

    // A soft 60-point blur across the top-left quadrant.
    click(strip->toolButton(MarkupTool::blur));
    click(strip->lineWidthMenu());
    auto* brush = shownPanel<PrivacyBrushPanel>(strip);
    ASSERT_NE(brush, nullptr);
    brush->brushSizeSlider()->setValue(60);
    // The slider's maximum corresponds to a softness of 1 in the item's style.
    brush->edgeSoftnessSlider()->setValue(brush->edgeSoftnessSlider()->maximum());
    QTest::keyClick(strip->presentedPopover(), Qt::Key_Escape);
    processPendingEvents();
    // The stroke's centre runs from pixel (30, 60) to (150, 60). With a brush of 60 it reaches
    // about 30 further, across the red and green border at x 160.
    drag(canvas, QPointF(-130, -60), QPointF(-10, -60));

    // Brighter and less saturated, and described.
    click(strip->imageAdjustmentsButton());
    auto* adjustments = shownPanel<ImageAdjustmentsPanel>(strip);
    ASSERT_NE(adjustments, nullptr);
    // The sliders count in thousandths: 150 becomes 0.15 and 600 becomes 0.6. The second slider is
    // left alone and stays at 1.
    adjustments->sliders()[0]->setValue(150);
    adjustments->sliders()[2]->setValue(600);
    QTest::keyClick(strip->presentedPopover(), Qt::Key_Escape);
    processPendingEvents();
    EXPECT_EQ(canvas->imageAdjustments(), (ImageAdjustments{0.15, 1, 0.6}));
    click(strip->imageDescriptionButton());
    auto* description = shownPanel<ImageDescriptionPanel>(strip);
    ASSERT_NE(description, nullptr);
    description->editor()->setPlainText(QStringLiteral("quadrants"));
    click(description->doneButton());
    EXPECT_EQ(model->currentImageDescription(), QStringLiteral("quadrants"));

    // A stray stroke, undone.
    click(strip->toolButton(MarkupTool::sketch));
    drag(canvas, QPointF(60, 60), QPointF(120, 100));
    // Takes back the stroke alone; the arrow and the blur must both remain.
    model->undoMarkup();

    const QList<MarkupItem>& items = canvas->markupItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].kind, MarkupItemKind::arrow);
    EXPECT_EQ(items[0].style.strokeColor, MarkupColor::red);
    EXPECT_EQ(items[0].style.dashStyle, MarkupDashStyle::dashed);
    EXPECT_EQ(items[0].style.lineWidth, 5);
    EXPECT_TRUE(items[0].style.hasShadow);
    EXPECT_EQ(items[1].kind, MarkupItemKind::blur);
    EXPECT_EQ(items[1].style.privacyBrushSize, 60);
    EXPECT_EQ(items[1].style.privacyEdgeSoftness, 1);
    EXPECT_TRUE(model->isCurrentDocumentEdited());

    // Taken before the save, since the canvas may be refreshed from the written file afterwards.
    const QImage shown = straight(canvas->composedCGImage(canvas->processedCGImageForSaving()));
    // Loaded now because the save overwrites this same path.
    const QImage original(path);
    ASSERT_TRUE(test::saveAndWait(*model));
    const QImage saved = straight(QImage(path));
    // Both images are read with the same coordinates below, so a size mismatch has to stop the
    // test.
    ASSERT_EQ(saved.size(), shown.size());
    int differing = 0;
    int maxDifference = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QColor a = saved.pixelColor(x, y);
            const QColor b = shown.pixelColor(x, y);
            // The largest difference among the four channels, so an error in one channel is not
            // averaged away.
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
            maxDifference = std::max(maxDifference, d);
            differing += d > 0 ? 1 : 0;
        }
    }
    EXPECT_LE(maxDifference, 1) << differing << " pixels differ";
    // The edits are really in the file: the arrow's middle and the blurred quadrant edge.
    int arrowInk = 0;
    // A square of 13 x 13 pixels centred on the arrow's middle at (155, 125).
    for (int y = 119; y <= 131; ++y)
        for (int x = 149; x <= 161; ++x)
            arrowInk += saved.pixelColor(x, y) != straight(original).pixelColor(x, y) ? 1 : 0;
    EXPECT_GT(arrowInk, 10);
    // Column 159 is the last one of the left half, right beside the border, where the blur mixes
    // most.
    EXPECT_FALSE(fixtures::near(saved.pixelColor(160 - 1, 60), straight(original).pixelColor(160 - 1, 60), 10))
        << "the blur mixes the red and green quadrants";
    EXPECT_GT(saved.pixelColor(280, 200).blue(), 200) << "the white quadrant stays white";
    // Red rises in a blue area when the picture gets brighter and loses saturation.
    EXPECT_GT(saved.pixelColor(40, 200).red(), 30) << "the blue quadrant is brighter and greyer";
    closeAllWindows();
}
