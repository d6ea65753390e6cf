/*
 * Exercises a viewer that loads image files asynchronously into a canvas while the document model
 * keeps what belongs to each file. A test builds the viewer for one URL, hands it further URLs
 * through update(), and runs the event loop until the expected image has arrived. The fixture
 * images differ in size, so the size on the canvas tells which file is showing. Edits travel both
 * ways between model and canvas, so the tests check both ends.
 */
#include "markup/canvas/ImageViewerView.h"
#include "markup/canvas/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinting.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Member order matters: the initialisers of a and b save into dir, and the constructor body opens
// both URLs once they exist.
struct TwoImages {
    QTemporaryDir dir;
    QUrl a = fixtures::url(fixtures::save(fixtures::quadrants(64, 48), dir, QStringLiteral("a.png")));
    QUrl b = fixtures::url(fixtures::save(fixtures::solid(30, 20, Qt::red), dir, QStringLiteral("b.png")));
    DocumentModel model;
    TwoImages() { model.open({a, b}); }
};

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
    // The event loop has not run since the viewer was built for a, so b is requested before the
    // test has let the first load deliver its result.
    viewer.update(files.b);
    ASSERT_TRUE(test::waitUntil([&] { return !viewer.canvas()->image().isNull(); }));
    // The loop keeps running after the first image appears, to give a late result for a the chance
    // to overwrite b.
    test::settle(50);
    EXPECT_EQ(viewer.canvas()->loadedURL(), files.b);
    EXPECT_EQ(viewer.canvas()->image().size(), QSize(30, 20));
    EXPECT_EQ(files.model.imageView, viewer.canvas());
}

TEST(ImageViewerView, LeavingAFileAndComingBackRestoresItsState)
{
    TwoImages files;
    ImageViewerView viewer(&files.model, files.a);
    viewer.resize(400, 300);
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {64, 48}); }));
    files.model.rotate();
    EXPECT_TRUE(files.model.editedURLs().contains(files.a));

    // The model's selection changes first and the viewer is told second, so the two agree on the
    // current file when the switch happens.
    files.model.setSelectedID(files.model.openFiles()[1].id);
    viewer.update(files.b);
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {30, 20}); }));
    EXPECT_EQ(viewer.canvas()->quarterTurns(), 0) << "b starts fresh";
    EXPECT_TRUE(viewer.canvas()->fitsWindow());

    files.model.setSelectedID(files.model.openFiles()[0].id);
    viewer.update(files.a);
    ASSERT_TRUE(test::waitUntil([&] { return showsImageOf(viewer, {64, 48}); }));
    // The turn made before leaving is back, but no undo steps come with it.
    EXPECT_EQ(viewer.canvas()->quarterTurns(), 1);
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
    // The spy is attached after the constructor, so the count reaches one only if the load ends
    // from the event loop rather than during construction.
    QSignalSpy finished(&viewer, &ImageViewerView::loadAttemptFinished);
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }));
    // The message shows the bare file name, not its path.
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
    viewer.update(files.a);
    EXPECT_TRUE(viewer.canvas()->markupEnabled());
    EXPECT_EQ(viewer.canvas()->markupTool(), MarkupTool::ellipse);
    EXPECT_EQ(viewer.canvas()->markupStyle().lineWidth, 9);

    // An edit on the canvas reaches the model through the callback the viewer installed.
    ASSERT_TRUE(viewer.canvas()->resizeImage(32, 24));
    // The resize was called on the canvas directly, so the model can know of it only by being
    // told.
    EXPECT_TRUE(files.model.isCurrentDocumentEdited());
}
