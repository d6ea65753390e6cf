// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/ImageLoading.h"
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ExifFixtures.h"
#include "support/ImageFixtures.h"
#include "support/Saving.h"
#include "viewers/image/ZoomableImageView.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Images of more than a few thousand pixels are shown and saved by tiles for the test's length.
struct SmallBitmapLimit {
    // The limit belongs to the loading code as a whole, not to one model or canvas. With 5000, the
    // 120 × 80 fixtures (9600 pixels) are over it, while a 20 × 20 image (400 pixels) still loads
    // as an ordinary bitmap.
    SmallBitmapLimit() { ImageLoading::setLargestBitmapPixelCount(5000); }
    // Puts back the program's maximum, not whatever was set before, so that later tests load
    // normally. Two of these alive at once would not nest: the end of the inner one would lift the
    // limit for the outer.
    ~SmallBitmapLimit() { ImageLoading::setLargestBitmapPixelCount(ImageLimits::maximumPixelCount); }
};

MarkupItem blackBoxOverTheCentre()
{
    MarkupItem item;
    item.kind = MarkupItemKind::rectangle;
    // Markup coordinates have their origin at the centre of the image, so these corners span a
    // square of 20 × 20 around the middle.
    item.points = {{-10, -10}, {10, 10}};
    // A custom colour takes precedence over the named one. The two differ on purpose: the saved
    // centre must come out black, so a save that used the named white would be noticed.
    item.style.fillColor = MarkupColor::white;
    item.style.customFillColor = QColor(0, 0, 0);
    return item;
}

// A window model showing one image by tiles on a real canvas.
struct ShownByTiles {
    // Declared first so that the limit is in force before the model and canvas exist and is lifted
    // only after both are destroyed. Members are destroyed in reverse order, so the canvas also
    // goes before the model.
    SmallBitmapLimit limit;
    DocumentModel model;
    ZoomableImageView canvas;
    explicit ShownByTiles(const QString& path)
    {
        canvas.resize(400, 300);
        model.open({QUrl::fromLocalFile(path)});
        model.attachImageCanvas(&canvas);
        canvas.setLoadedURL(QUrl::fromLocalFile(path));
        // The canvas gets a tile source here instead of a decoded bitmap; this is the state that
        // the tests in this file start from.
        canvas.setTiledImage(ImageLoading::openTiled(QUrl::fromLocalFile(path)));
        canvas.setFitsWindow(true);
        canvas.recomputeFit();
    }
    void turnAndMark()
    {
        // One turn is 90 degrees clockwise, so an image of 120 × 80 is shown, and later saved, as
        // 80 × 120.
        canvas.setQuarterTurns(1);
        // Text too, which libvips' threads lay out while they paint.
        MarkupItem label;
        label.kind = MarkupItemKind::text;
        label.points = {{-40, 20}};
        label.text = QStringLiteral("北门 North gate");
        canvas.setMarkupItems({blackBoxOverTheCentre(), label});
        // Records the turn and the markup in the model under the file's URL. The model can then
        // still save them after the canvas has gone on to show another file.
        model.updateImageEditState(model.selectedFile()->url, canvas);
    }
};

QImage decoded(const QString& path)
{
    // The file is over the small limit, so the limit is raised for this one read to get all its
    // pixels as a bitmap for checking.
    ImageLoading::setLargestBitmapPixelCount(ImageLimits::maximumPixelCount);
    const QImage image = ImageLoading::loadOriented(QUrl::fromLocalFile(path));
    // Goes back to the fixed small value, not to the previous one, so this helper is meant for use
    // while a SmallBitmapLimit is alive.
    ImageLoading::setLargestBitmapPixelCount(5000);
    return image;
}

} // namespace

TEST(DocumentModelTiledImage, AnImageShownByTilesIsSavedWithItsTurnAndMarkupAndShownFromTheWrittenFile)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString path = fixtures::save(fixtures::quadrants(120, 80), dir, QStringLiteral("map.jpg"));
    // Added before the image is opened, so that the check on the camera model below can tell
    // whether metadata survives being written by tiles.
    fixtures::addCameraMetadata(path);
    ShownByTiles shown(path);
    shown.turnAndMark();
    ASSERT_TRUE(shown.model.isCurrentDocumentEdited());
    ASSERT_TRUE(test::saveAndWait(shown.model));

    const QImage written = decoded(path);
    ASSERT_EQ(written.size(), QSize(80, 120));
    // Turning the result back by 90 degrees must give the original layout, which shows that the
    // turn was written into the pixels and in the right direction.
    EXPECT_TRUE(fixtures::showsQuadrantsUpright(written.transformed(QTransform().rotate(-90))));
    // JPEG is lossy, hence the wide tolerance of 40; the PNG test below manages with 8.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(written, 0.5, 0.5), Qt::black, 40));
    EXPECT_EQ(fixtures::exifValue(path, "Exif.Image.Model"), "QuilletCam 1");
    EXPECT_FALSE(shown.model.isCurrentDocumentEdited());
    // The written file still has 80 × 120 = 9600 pixels, over the limit of 5000, so it too is
    // shown by tiles.
    ASSERT_TRUE(shown.canvas.tiledImage());
    EXPECT_EQ(shown.canvas.imageNominalSize(), QSizeF(80, 120));
    // The turn and the markup are now part of the file's pixels. Keeping them on the canvas as
    // well would apply them a second time.
    EXPECT_EQ(shown.canvas.quarterTurns(), 0);
    EXPECT_TRUE(shown.canvas.markupItems().isEmpty());

    ASSERT_EQ(services->progressSheets.size(), 1);
    const auto& sheet = *services->progressSheets[0];
    EXPECT_EQ(sheet.request.stopTitle, QStringLiteral("停止"));
    EXPECT_EQ(sheet.texts.last(), QStringLiteral("正在存储「map.jpg」… 100%"));
}

TEST(DocumentModelTiledImage, AnEditedImageReadByTilesIsSavedFromItsRememberedStateWhenNotShown)
{
    QTemporaryDir dir;
    const QString path = fixtures::save(fixtures::quadrants(120, 80), dir, QStringLiteral("map.png"));
    // Small enough to be loaded whole, so the canvas changes from a tiled image to an ordinary one
    // and no longer holds anything of the edited file.
    const QString other = fixtures::save(fixtures::solid(20, 20, Qt::gray), dir, QStringLiteral("other.png"));
    ShownByTiles shown(path);
    shown.turnAndMark();
    // The canvas moves on to another file; the model keeps the edits.
    shown.model.open({QUrl::fromLocalFile(other)});
    ASSERT_EQ(shown.model.selectedFile()->url, QUrl::fromLocalFile(other));
    shown.canvas.setLoadedURL(QUrl::fromLocalFile(other));
    shown.canvas.setImage(ImageLoading::loadOriented(QUrl::fromLocalFile(other)));
    // The edited file is not the selected one at this point, so its turn and markup can only come
    // from what the model remembered.
    ASSERT_TRUE(test::saveAllEditsAndWait(shown.model));
    const QImage written = decoded(path);
    ASSERT_EQ(written.size(), QSize(80, 120));
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(written, 0.5, 0.5), Qt::black, 8));
    // A clockwise turn moves the point (x, y) to (1 − y, x), in fractions of the size. The place
    // (0.75, 0.2) therefore shows what was at (0.2, 0.25), in the top left quadrant of the
    // original.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(written, 0.75, 0.2), Qt::red, 8));
}

TEST(DocumentModelTiledImage, AFormatWhoseEncoderNeedsTheWholeImageIsRefusedPlainly)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString path = fixtures::save(fixtures::quadrants(120, 80), dir, QStringLiteral("map.tif"));
    ShownByTiles shown(path);
    shown.turnAndMark();
    const QString heic = dir.filePath(QStringLiteral("map.heic"));
    // The answer has to be queued before saveAs() runs, since that call asks for the destination.
    services->savePanelAnswers.enqueue(QUrl::fromLocalFile(heic));
    shown.model.saveAs();
    ASSERT_TRUE(test::settleSaves(shown.model));
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("图片太大，无法保存为 .heic 格式"));
    // A refused save must leave everything as it was: no file at the destination, the edits still
    // unsaved, and the document still at its old URL.
    EXPECT_FALSE(QFileInfo::exists(heic));
    EXPECT_TRUE(shown.model.isCurrentDocumentEdited());
    EXPECT_EQ(shown.model.selectedFile()->url, QUrl::fromLocalFile(path));
}

TEST(DocumentModelTiledImage, ToolsThatNeedTheWholeBitmapAreRefusedPlainly)
{
    QTemporaryDir dir;
    ShownByTiles shown(fixtures::save(fixtures::quadrants(120, 80), dir, QStringLiteral("map.png")));
    // The common end of the messages. It opens with the closing quotation mark because the tool's
    // name is put in front of it, and the number in it is the limit set by SmallBitmapLimit.
    const QString limit = QStringLiteral("」：此功能只能用于 5000像素以内的图片");
    for (const MarkupTool tool : {MarkupTool::mosaic, MarkupTool::blur, MarkupTool::instantAlpha}) {
        SCOPED_TRACE(label(tool).toStdString());
        // Cleared in each round, so that the message checked below can only come from the tool
        // just tried.
        shown.model.setErrorMessage(std::nullopt);
        // Starts from a tool that is allowed, so that a refusal can be seen to leave the current
        // tool in place instead of switching to none.
        shown.model.selectMarkupTool(MarkupTool::arrow);
        shown.model.selectMarkupTool(tool);
        EXPECT_EQ(shown.model.markupTool(), MarkupTool::arrow);
        EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("图片太大，无法使用「") + label(tool) + limit);
    }
    shown.model.setErrorMessage(std::nullopt);
    // The counterpart to the loop: a markup shape does not need the whole bitmap and is accepted
    // without a message.
    shown.model.selectMarkupTool(MarkupTool::rectangle);
    EXPECT_EQ(shown.model.markupTool(), MarkupTool::rectangle);
    EXPECT_FALSE(shown.model.errorMessage());

    ImageAdjustments brighter;
    brighter.brightness = 0.2;
    shown.model.applyImageAdjustments(brighter);
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("图片太大，无法使用「调整颜色") + limit);
    // The refusal has to come before anything is stored: neither the model nor the canvas may keep
    // the brightness, and the document must not count as edited.
    EXPECT_TRUE(shown.model.imageAdjustments().isNeutral());
    EXPECT_TRUE(shown.canvas.imageAdjustments().isNeutral());
    EXPECT_FALSE(shown.model.isCurrentDocumentEdited());

    shown.model.setErrorMessage(std::nullopt);
    EXPECT_FALSE(shown.model.resizeCurrentImage(60, 40, true));
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("图片太大，无法使用「调整图像大小") + limit);
    EXPECT_EQ(shown.canvas.imageNominalSize(), QSizeF(120, 80));
    // Turning still works on a tiled image after the refused resize, and the reported size follows
    // it with its sides exchanged.
    shown.canvas.setQuarterTurns(1);
    EXPECT_EQ(shown.model.currentImagePixelSize(), QSizeF(80, 120));
}
