// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {
// No file with this path has to exist: the URL serves as the key for per-file state, and the
// pixels come from showOnCanvas().
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
}

MarkupItem rectangleItem()
{
    MarkupItem item;
    item.kind = MarkupItemKind::rectangle;
    item.points = {{-10, -10}, {10, 10}};
    return item;
}

// A model with images a.png and b.png and a canvas showing a.png.
struct ShownImages {
    DocumentModel model;
    ZoomableImageView canvas;
    // The canvas gets its size before the first image, since the fit is computed from it, and is
    // attached last, when it already shows the selected file.
    ShownImages()
    {
        canvas.resize(400, 300);
        model.open({file("a.png"), file("b.png")});
        model.setSelectedID(model.openFiles()[0].id);
        showOnCanvas(file("a.png"), QSize(40, 30));
        model.attachImageCanvas(&canvas);
    }
    // Does by hand what a finished load would do: URL, pixels, then fit. It does not touch the
    // model's saved state, so the tests decide themselves when to save and restore.
    void showOnCanvas(const QUrl& url, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        canvas.setLoadedURL(url);
        canvas.setImage(image);
        canvas.setFitsWindow(true);
        canvas.recomputeFit();
    }
    // Edited state is asked per file, by URL, whatever the canvas is showing.
    bool edited(const QString& name) const { return model.editedURLs().contains(file(name)); }
};
} // namespace

TEST(DocumentModelImageState, FourTurnsAndTwoMirrorsLeaveTheFileUnedited)
{
    ShownImages s;
    s.model.rotate();
    EXPECT_EQ(s.canvas.quarterTurns(), 1);
    EXPECT_TRUE(s.edited("a.png"));
    // Three more turns make four in all, back at 0. The edited mark follows the resulting state,
    // not the fact that something was done, so it has to disappear again.
    s.model.rotate();
    s.model.rotate();
    s.model.rotate();
    EXPECT_EQ(s.canvas.quarterTurns(), 0);
    EXPECT_FALSE(s.edited("a.png"));

    s.model.mirrorHorizontally();
    EXPECT_TRUE(s.edited("a.png"));
    s.model.mirrorHorizontally();
    EXPECT_FALSE(s.edited("a.png"));

    s.model.showContactSheet();
    s.model.mirrorVertically();
    EXPECT_FALSE(s.canvas.isMirroredVertically()) << "no mirroring while the contact sheet shows";
}

TEST(DocumentModelImageState, NeutralStateToleratesOnlyTinyAdjustments)
{
    struct Case {
        double contrast;
        bool edited;
    };
    // The cases put the tolerance around the neutral contrast of 1 somewhere between 9e-7 and
    // 1e-5: rounding noise is forgiven, while a difference of 1e-5 already counts as an edit.
    for (const Case& c : {Case{1 + 5e-7, false}, Case{1 - 9e-7, false}, Case{1 + 1e-5, true}, Case{0.5, true}}) {
        ShownImages s;
        s.canvas.setImageAdjustments({0, c.contrast, 1});
        // The adjustment was set on the canvas behind the model's back, so the edited mark has to
        // be refreshed explicitly.
        s.model.updateImageEditState(file("a.png"), s.canvas);
        EXPECT_EQ(s.edited("a.png"), c.edited) << c.contrast;
    }
}

TEST(DocumentModelImageState, LeavingAndComingBackRestoresItemsTurnsAndZoomWithAnEmptyUndoHistory)
{
    ShownImages s;
    s.canvas.setMarkupItems({rectangleItem()});
    // A history is put in place before saving, so that finding it empty after the restore means
    // something.
    s.canvas.setMarkupUndoStack({{}});
    s.canvas.setQuarterTurns(1);
    s.canvas.setFitsWindow(false);
    s.canvas.setScale(3);
    s.model.saveImageViewState(file("a.png"), s.canvas);

    s.showOnCanvas(file("b.png"), QSize(20, 20));
    // Nothing was ever saved for b.png, and false tells the caller that there was no state to
    // apply.
    EXPECT_FALSE(s.model.restoreImageViewState(file("b.png"), s.canvas));

    s.showOnCanvas(file("a.png"), QSize(40, 30));
    // Showing a.png again has switched the canvas to fit mode, so the scale of 3 has to come back
    // with the saved state.
    ASSERT_TRUE(s.model.restoreImageViewState(file("a.png"), s.canvas));
    EXPECT_EQ(s.canvas.markupItems().size(), 1);
    EXPECT_EQ(s.canvas.quarterTurns(), 1);
    EXPECT_DOUBLE_EQ(s.canvas.scale(), 3);
    EXPECT_TRUE(s.canvas.markupUndoStack().isEmpty());
}

TEST(DocumentModelImageState, RememberedZoomIsClampedAndClosedFilesLeaveNoState)
{
    struct Case {
        double remembered;
        double restored;
    };
    // Zoom is held between 0.05 and 20: 35 comes back as 20, 0.01 as 0.05, and 2 passes unchanged.
    for (const Case& c : {Case{35, 20}, Case{0.01, 0.05}, Case{2, 2}}) {
        ShownImages s;
        s.canvas.setFitsWindow(false);
        s.canvas.setScale(c.remembered);
        s.model.saveImageViewState(file("a.png"), s.canvas);
        // Moves the scale away from the saved value, so a restore that did nothing would fail in
        // all three cases.
        s.canvas.setScale(1);
        ASSERT_TRUE(s.model.restoreImageViewState(file("a.png"), s.canvas));
        EXPECT_DOUBLE_EQ(s.canvas.scale(), c.restored);
    }
    ShownImages s;
    // This URL was never opened in the model, so the save must leave nothing behind; otherwise a
    // late save could keep state for a closed file.
    s.model.saveImageViewState(file("gone.png"), s.canvas);
    EXPECT_FALSE(s.model.restoreImageViewState(file("gone.png"), s.canvas));
}

TEST(DocumentModelImageState, ZoomStepsUseOnlyTheSignOfTheirArgument)
{
    struct Case {
        double direction;
        double factor;
    };
    // A step of 7 zooms by 1.25 just like a step of 1, and zero counts as zooming out. Since 0.8
    // is 1/1.25, one step in and one step out cancel.
    for (const Case& c : {Case{1, 1.25}, Case{7, 1.25}, Case{0, 0.8}, Case{-3, 0.8}}) {
        ShownImages s;
        s.canvas.setFitsWindow(false);
        s.canvas.setScale(1);
        s.model.zoomStep(c.direction);
        EXPECT_NEAR(s.canvas.scale(), c.factor, 1e-9) << c.direction;
    }
    // A fresh canvas starts in fit mode, so resetZoom() has to leave that mode as well as set the
    // scale to 1.
    ShownImages s;
    s.model.resetZoom();
    EXPECT_FALSE(s.canvas.fitsWindow());
    EXPECT_DOUBLE_EQ(s.canvas.scale(), 1);
    s.model.zoomToFit();
    EXPECT_TRUE(s.canvas.fitsWindow());
}

TEST(DocumentModelImageState, PixelSizeFollowsTurnsAndResizeRules)
{
    ShownImages s;
    s.showOnCanvas(file("a.png"), QSize(400, 300));
    s.model.rotate();
    // The size is reported as the reader sees it: 400 by 300 with one quarter turn is 300 by 400.
    EXPECT_EQ(s.model.currentImagePixelSize(), QSizeF(300, 400));

    EXPECT_TRUE(s.model.resizeCurrentImage(10, 10, false));
    EXPECT_EQ(s.canvas.image().size(), QSize(400, 300)) << "resolution only: pixels untouched";

    s.canvas.setMarkupItems({rectangleItem()});
    // The requested size is in turned coordinates too, half of 300 by 400. The turn is baked into
    // the new pixels, so the count must return to 0 or the image would be turned twice.
    EXPECT_TRUE(s.model.resizeCurrentImage(150, 200, true));
    EXPECT_EQ(s.canvas.image().size(), QSize(150, 200));
    EXPECT_TRUE(s.canvas.markupItems().isEmpty()) << "markup is baked in";
    EXPECT_EQ(s.canvas.quarterTurns(), 0);
    EXPECT_TRUE(s.canvas.hasRasterEdits());
    EXPECT_TRUE(s.edited("a.png"));

    // A zero width is refused with an error message, even though the height is valid.
    EXPECT_FALSE(s.model.resizeCurrentImage(0, 10, true));
    EXPECT_EQ(s.model.errorMessage(), QStringLiteral("无法调整当前图像的尺寸"));

    DocumentModel pdf;
    pdf.open({file("a.pdf")});
    EXPECT_FALSE(pdf.resizeCurrentImage(10, 10, false));
}

TEST(DocumentModelImageState, DescriptionsBelongToOneFileAndLeaveWithIt)
{
    ShownImages s;
    s.model.updateImageDescription(QStringLiteral("海边"));
    EXPECT_EQ(s.model.currentImageDescription(), QStringLiteral("海边"));
    s.model.moveSelection(1);
    EXPECT_EQ(s.model.currentImageDescription(), QString());
    s.model.moveSelection(-1);
    // The selection is back on a.png, so that is the file closed. Opening it again must start
    // without the old description, although the URL is the same.
    s.model.closeSelected();
    s.model.open({file("a.png")});
    EXPECT_EQ(s.model.currentImageDescription(), QString());
}

TEST(DocumentModelImageState, MarkupCommandsReachTheCanvas)
{
    ShownImages s;
    // Choosing a tool also switches markup on, which is why the toggle below switches it off.
    s.model.selectMarkupTool(MarkupTool::arrow);
    EXPECT_TRUE(s.model.isMarkupEnabled());
    EXPECT_TRUE(s.canvas.markupEnabled());
    EXPECT_EQ(s.canvas.markupTool(), MarkupTool::arrow);
    s.model.toggleMarkup();
    EXPECT_FALSE(s.canvas.markupEnabled());

    // Neutral is 0 for the first value and 1 for the other two, so only the first is changed. Both
    // model and canvas must hold the new values and both must return to neutral.
    s.model.applyImageAdjustments({0.3, 1, 1});
    EXPECT_EQ(s.model.imageAdjustments(), (ImageAdjustments{0.3, 1, 1}));
    s.model.resetImageAdjustments();
    EXPECT_TRUE(s.canvas.imageAdjustments().isNeutral());
    EXPECT_TRUE(s.model.imageAdjustments().isNeutral());
}
