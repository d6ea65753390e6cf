// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "panels/ColorPanelController.h"
#include "support/EventLoop.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// A window model showing one image on a canvas, and colour writers for its style that work as
// the toolbar's do: store the custom colour, then push the whole style to the canvas.
struct ShownCanvas {
    DocumentModel model;
    ZoomableImageView canvas;
    ShownCanvas()
    {
        // The file need not exist: the image is handed to the canvas directly, and the URL only
        // ties the canvas to the model's open entry.
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/photo.png"));
        model.open({url});
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        canvas.setLoadedURL(url);
        canvas.setImage(image);
        model.attachImageCanvas(&canvas);
    }
    std::function<void(const QColor&)> writer(bool isFill)
    {
        // Captures this struct by address, so the writer may only be called while the struct is
        // alive.
        return [this, isFill](const QColor& color) {
            // Works on a copy of the whole style and changes a single field, so the other colours
            // and settings are stored back unchanged.
            MarkupStyle style = model.markupStyle();
            (isFill ? style.customFillColor : style.customStrokeColor) = color;
            model.setMarkupStyle(style);
            // The canvas is looked up at the time of each change, not when the writer is made, and
            // there may be none. It gets the style as the model now holds it.
            if (ImageCanvas* shown = model.imageCanvas())
                shown->applyMarkupStyle(model.markupStyle());
        };
    }
};

// The dialog's hexadecimal field, typed into as a user does.
QLineEdit* hexField(QColorDialog* panel)
{
    // The number boxes of the dialog contain line edits too, so the field is recognised by the
    // leading # of its text. The result is null if no field shows one.
    for (QLineEdit* field : panel->findChildren<QLineEdit*>())
        if (field->text().startsWith(QLatin1Char('#')))
            return field;
    return nullptr;
}

void typeHex(QColorDialog* panel, const QString& hex)
{
    QLineEdit* field = hexField(panel);
    // A failed ASSERT leaves only this helper, not the test that called it; it also requires the
    // function to return void.
    ASSERT_NE(field, nullptr);
    // With everything selected, the first key replaces the old text. The keys are then sent one by
    // one, each as an edit of its own.
    field->selectAll();
    QTest::keyClicks(field, hex);
}

} // namespace

TEST(ColorPanelController, ShowsOneNonModalDialogWithAlphaOnTheGivenColour)
{
    ColorPanelController& controller = ColorPanelController::shared();
    EXPECT_EQ(&controller, &ColorPanelController::shared());
    int calls = 0;
    // The callback counts into a local variable, so it must not outlive this test; the second
    // show() below replaces it with one that captures nothing.
    controller.show(QColor(10, 20, 30, 200), [&](const QColor&) { ++calls; });
    QColorDialog* panel = controller.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->windowModality(), Qt::NonModal);
    EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(panel->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->currentColor(), QColor(10, 20, 30, 200));
    EXPECT_EQ(calls, 0) << "showing the colour is no change";

    controller.show(QColor(Qt::yellow), [](const QColor&) {});
    EXPECT_EQ(controller.panel(), panel) << "one dialog for the process";
    // The controller and its dialog are shared by the whole process, so each test hides the dialog
    // it leaves behind.
    panel->hide();
}

TEST(ColorPanelController, ChangesFollowLiveOnTheCanvasOfTheLastCaller)
{
    ShownCanvas shown;
    ColorPanelController& controller = ColorPanelController::shared();
    controller.show(QColor(Qt::red), shown.writer(false));
    typeHex(controller.panel(), QStringLiteral("#00ff00"));
    EXPECT_EQ(shown.canvas.markupStyle().customStrokeColor, QColor(0, 255, 0));

    // Opened from the fill button afterwards: only the fill follows from now on.
    controller.show(QColor(Qt::white), shown.writer(true));
    // One digit short on purpose: the last F is typed separately below, so the colour can be
    // compared before and after a single key.
    typeHex(controller.panel(), QStringLiteral("#0000f"));
    // The stroke keeps its green, which shows that the second show() replaced the first callback
    // instead of adding to it.
    EXPECT_EQ(shown.canvas.markupStyle().customStrokeColor, QColor(0, 255, 0));
    // The dereference relies on a custom fill being set by now. The value is copied, since the
    // next key changes the one on the canvas.
    const QColor partway = *shown.canvas.markupStyle().customFillColor;
    QTest::keyClick(hexField(controller.panel()), Qt::Key_F);
    EXPECT_EQ(shown.canvas.markupStyle().customFillColor, QColor(0, 0, 255));
    EXPECT_NE(partway, QColor(0, 0, 255)) << "each keystroke is a change of its own";
    EXPECT_EQ(shown.model.markupStyle().fillColor, MarkupColor::clear) << "the named colour stays";
    controller.panel()->hide();
}

TEST(ColorPanelController, ADestroyedListenerHearsNothing)
{
    ColorPanelController& controller = ColorPanelController::shared();
    int calls = 0;
    {
        QObject listener;
        controller.show(QColor(Qt::red), [&](const QColor&) { ++calls; }, &listener);
        // Calls the controller directly instead of typing in the dialog, so exactly one change is
        // reported and the count is exact.
        controller.colorChanged(QColor(Qt::blue));
        EXPECT_EQ(calls, 1);
    }
    // The listener has been destroyed at the end of the block, and with it the callback's right to
    // be called. The counter itself is still in scope, so a wrong call would show up as 2.
    controller.colorChanged(QColor(Qt::green));
    EXPECT_EQ(calls, 1);
    controller.panel()->hide();
}
