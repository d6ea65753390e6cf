// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "viewers/pdf/PdfView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/TestDocumentHost.h"
#include "support/EventLoop.h"
#include "support/ExifFixtures.h"
#include "support/Saving.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/QtPrinting.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

using namespace quillet;
using fixtures::exifValue;

namespace {
// A JPEG of four quadrants carrying a camera model and a GPS latitude.
QString cameraJpeg(const QTemporaryDir& dir, const QString& name = QStringLiteral("photo.jpg"))
{
    // The picture is 80 × 60, and 60 is not a multiple of 8, so its last row of JPEG blocks is
    // only partly filled. The metadata is added to the finished file, so the save has to come
    // first.
    const QString path = fixtures::save(fixtures::quadrants(80, 60), dir, name);
    fixtures::addCameraMetadata(path);
    return path;
}

// Markup coordinates have their origin in the middle of the image, so this 20 × 20 box covers the
// centre at any image size. The custom colour wins over the named white, which is why the tests
// look for black at (0.5, 0.5).
MarkupItem blackBoxOverTheCentre()
{
    MarkupItem item;
    item.kind = MarkupItemKind::rectangle;
    item.points = {{-10, -10}, {10, 10}};
    item.style.fillColor = MarkupColor::white;
    item.style.customFillColor = QColor(0, 0, 0);
    return item;
}

// A window model showing one image on a real canvas.
struct ShownImage {
    // Members are destroyed in reverse order, so the canvas goes first, while the model it was
    // attached to still exists.
    DocumentModel model;
    ZoomableImageView canvas;
    explicit ShownImage(const QString& path)
    {
        // The canvas is never laid out by a window, so it is given a fixed size before the fit is
        // computed.
        canvas.resize(400, 300);
        model.open({QUrl::fromLocalFile(path)});
        model.attachImageCanvas(&canvas);
        // The loaded URL says which file's pixels the canvas holds. Tests clear it to take the
        // file off the screen without closing it.
        canvas.setLoadedURL(QUrl::fromLocalFile(path));
        canvas.setImage(ImageLoading::loadOriented(QUrl::fromLocalFile(path)));
        canvas.setFitsWindow(true);
        canvas.recomputeFit();
    }
    // Changing the canvas is only half of an edit: the call to the model is what files it under a
    // URL. That URL is the selected file's, so a file must be selected and it must be the one on
    // the canvas.
    void edit()
    {
        canvas.setMarkupItems({blackBoxOverTheCentre()});
        model.updateImageEditState(model.selectedFile()->url, canvas);
    }
};
} // namespace

TEST(DocumentModelSaving, SavingBurnsTheMarkupInKeepsTheMetadataAndLeavesTheFileUnedited)
{
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir);
    ShownImage shown(path);
    // The turn is set before edit(), so one report to the model covers both the turn and the
    // markup.
    shown.canvas.setQuarterTurns(1);
    shown.edit();
    ASSERT_TRUE(shown.model.isCurrentDocumentEdited());
    ASSERT_TRUE(test::saveAndWait(shown.model));

    EXPECT_FALSE(shown.model.isCurrentDocumentEdited());
    // Markup and turn are now part of the pixels. If they stayed on the canvas as well, they would
    // be applied a second time.
    EXPECT_TRUE(shown.canvas.markupItems().isEmpty());
    EXPECT_EQ(shown.canvas.quarterTurns(), 0);
    EXPECT_EQ(exifValue(path, "Exif.Image.Model"), "QuilletCam 1");
    EXPECT_FALSE(exifValue(path, "Exif.GPSInfo.GPSLatitude").empty());
    const QImage saved = ImageLoading::loadOriented(QUrl::fromLocalFile(path));
    EXPECT_EQ(saved.size(), QSize(60, 80)) << "the turn is in the pixels";
    // The centre stays the centre under a quarter turn, so the box is found there. The tolerance
    // of 40 leaves room for JPEG loss.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.5, 0.5), Qt::black, 40));
}

TEST(DocumentModelSaving, AnImageIsWrittenInTheBackgroundBehindAProgressSheetAndAnsweredWhenWritten)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir);
    const QByteArray before = fixtures::readAll(path);
    ShownImage shown(path);
    QWidget window;
    // The host ties the model to this window, which is why the sheet's request names it as parent.
    test::TestDocumentHost host(shown.model, &window);
    shown.edit();
    std::optional<bool> answer;
    // An empty optional tells "not answered yet" apart from an answer of false. The checks up to
    // the wait run before the test turns the event loop again.
    shown.model.save([&](bool saved) { answer = saved; });

    // Nothing is decided before the write has ended.
    EXPECT_FALSE(answer);
    EXPECT_TRUE(shown.model.isSaving());
    EXPECT_TRUE(shown.model.isCurrentDocumentEdited());
    ASSERT_EQ(services->progressSheets.size(), 1);
    const auto& sheet = *services->progressSheets[0];
    EXPECT_EQ(sheet.request.text, QStringLiteral("正在存储「photo.jpg」…"));
    EXPECT_EQ(sheet.request.delayMilliseconds, 300);
    EXPECT_EQ(sheet.request.parentWindow, &window);
    EXPECT_TRUE(sheet.request.stopTitle.isEmpty());
    EXPECT_TRUE(sheet.isOpen);
    bool ranWhenDone = false;
    // Records whether the answer was already there when the waiter ran, so true proves both that
    // it ran and that it ran after the save's callback.
    shown.model.whenNoSaveRunning([&] { ranWhenDone = answer.has_value(); });

    // The 20 seconds are an upper bound; the wait ends as soon as the answer arrives.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 20000));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(ranWhenDone) << "waiters run once the save has answered";
    EXPECT_FALSE(sheet.isOpen);
    EXPECT_FALSE(shown.model.isSaving());
    EXPECT_FALSE(shown.model.isCurrentDocumentEdited());
    EXPECT_NE(fixtures::readAll(path), before);
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(ImageLoading::loadOriented(QUrl::fromLocalFile(path)), 0.5, 0.5),
                               Qt::black, 40));
}

TEST(DocumentModelSaving, SaveAsToPngWritesAPngAndRepointsTheEntry)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir);
    const QByteArray before = fixtures::readAll(path);
    ShownImage shown(path);
    shown.edit();
    const QString png = dir.filePath("copy.png");
    // The answer has to be queued before saveAs() asks for it.
    services->savePanelAnswers.enqueue(QUrl::fromLocalFile(png));
    shown.model.saveAs();
    ASSERT_EQ(services->savePanels.size(), 1);
    EXPECT_EQ(services->savePanels[0].suggestedFileName, QStringLiteral("photo.jpg"));
    ASSERT_TRUE(test::settleSaves(shown.model));
    EXPECT_EQ(shown.model.openFiles()[0].url, QUrl::fromLocalFile(png));
    // The panel suggested a .jpg name, yet the bytes begin with the PNG signature: the chosen
    // destination decides the format, not the source.
    EXPECT_EQ(fixtures::readAll(png).left(4), QByteArray("\x89PNG"));
    EXPECT_EQ(fixtures::readAll(path), before);
    EXPECT_FALSE(shown.model.isCurrentDocumentEdited());
}

TEST(DocumentModelSaving, ARotatedPdfIsWrittenWithItsRotation)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    ASSERT_TRUE(test::writeFile(path, test::makeNumberedPdf(3)));
    DocumentModel model;
    model.open({QUrl::fromLocalFile(path)});
    std::shared_ptr<PdfDocument> document = model.pdfDocument(QUrl::fromLocalFile(path));
    ASSERT_TRUE(document);
    // Pages are counted from zero, so this turns the second of three, which gives {0, 90, 0} in
    // the written file.
    document->page(1)->setRotation(90);
    PdfView view;
    view.setDocument(document);
    model.attachPdfPageView(&view);
    // The rotation was set on the page itself, past the model, so the edit is reported by hand.
    model.markCurrentDocumentEdited();
    ASSERT_TRUE(test::saveAndWait(model));
    EXPECT_EQ(test::storedRotations(test::readFile(path)), (QList<int>{0, 90, 0}));
    EXPECT_FALSE(model.isCurrentDocumentEdited());
}

TEST(DocumentModelSaving, SaveAllWritesAnImageThatIsNotOnScreenAndDropsStrayURLs)
{
    QTemporaryDir dir;
    const QString first = cameraJpeg(dir, QStringLiteral("first.jpg"));
    const QString second = cameraJpeg(dir, QStringLiteral("second.jpg"));
    ShownImage shown(first);
    shown.model.open({QUrl::fromLocalFile(second)});
    // Opening the second file moved the selection to it. edit() works on the selected file, so the
    // first one is selected again beforehand.
    shown.model.setSelectedID(shown.model.openFiles()[0].id);
    shown.edit();
    // Leave the first file: its state stays behind in the model, the canvas shows nothing.
    shown.model.saveImageViewState(QUrl::fromLocalFile(first), shown.canvas);
    // Must follow the saving of the view state, which is read from the canvas while it still
    // stands for the first file.
    shown.canvas.setLoadedURL(std::nullopt);
    shown.model.setSelectedID(shown.model.openFiles()[1].id);
    QSet<QUrl> edited = shown.model.editedURLs();
    // A URL marked as edited with no entry in the list. There is nothing to write for it, so it
    // must neither fail the save nor stay in the set.
    edited.insert(QUrl::fromLocalFile(dir.filePath("closed-long-ago.jpg")));
    shown.model.setEditedURLs(edited);

    ASSERT_TRUE(test::saveAllEditsAndWait(shown.model));
    EXPECT_TRUE(shown.model.editedURLs().isEmpty());
    const QImage saved = ImageLoading::loadOriented(QUrl::fromLocalFile(first));
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.5, 0.5), Qt::black, 40));
}

TEST(DocumentModelSaving, AFileDeletedWhileOpenIsWrittenBackFromScreenButNotFromMemory)
{
    QTemporaryDir dir;
    const QString shownPath = cameraJpeg(dir, QStringLiteral("shown.jpg"));
    const QString hiddenPath = cameraJpeg(dir, QStringLiteral("hidden.jpg"));
    ShownImage shown(shownPath);
    shown.edit();
    // On screen the canvas still holds the pixels: saving writes them back.
    QFile::remove(shownPath);
    // With the file and the cached image both gone, the canvas is the only place the pixels can
    // come from.
    ImageLoading::imageCache().remove(QUrl::fromLocalFile(shownPath));
    EXPECT_TRUE(test::saveAndWait(shown.model));
    EXPECT_TRUE(QFile::exists(shownPath));

    // Off screen the remembered state needs the file itself.
    shown.model.open({QUrl::fromLocalFile(hiddenPath)});
    // The canvas is switched to the second file by hand, in step with the selection that open()
    // has just moved, so that edit() files the markup under hidden.jpg.
    shown.canvas.setLoadedURL(QUrl::fromLocalFile(hiddenPath));
    shown.canvas.setImage(ImageLoading::loadOriented(QUrl::fromLocalFile(hiddenPath)));
    shown.edit();
    shown.canvas.setLoadedURL(std::nullopt);
    shown.model.setSelectedID(shown.model.openFiles()[0].id);
    QFile::remove(hiddenPath);
    ImageLoading::imageCache().remove(QUrl::fromLocalFile(hiddenPath));
    // The state remembered for hidden.jpg holds the edits but not the pixels. With neither file
    // nor cached image to apply them to, the save fails and the file stays marked as edited.
    EXPECT_FALSE(test::saveAllEditsAndWait(shown.model));
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("无法还原 hidden.jpg 的编辑状态"));
    EXPECT_TRUE(shown.model.editedURLs().contains(QUrl::fromLocalFile(hiddenPath)));
}

TEST(DocumentModelSaving, ADestinationInsideARegularFileFailsAndKeepsTheEdits)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir);
    ShownImage shown(path);
    shown.edit();
    fixtures::writeAll(dir.filePath("not-a-folder"), "x");
    // A path that runs through a regular file cannot be created by anyone, so this fails for root
    // too, where a permission bit would not stop the write.
    services->savePanelAnswers.enqueue(QUrl::fromLocalFile(dir.filePath("not-a-folder/copy.png")));
    shown.model.saveAs();
    // True here means that no save is running any more, not that one succeeded; the error is
    // checked separately.
    ASSERT_TRUE(test::settleSaves(shown.model));
    EXPECT_TRUE(shown.model.errorMessage().has_value());
    EXPECT_TRUE(shown.model.isCurrentDocumentEdited());
    EXPECT_EQ(shown.model.openFiles()[0].url, QUrl::fromLocalFile(path));
}

TEST(DocumentModelSaving, AWriteCutShortByAFileSizeLimitLeavesTheOldBytes)
{
    QTemporaryDir dir;
    const QString path = cameraJpeg(dir);
    const QByteArray before = fixtures::readAll(path);
    ShownImage shown(path);
    // Big enough that its encoding passes the limit below.
    QImage noise(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    // A fixed seed makes the noise the same on every run, and the unsigned multiplication simply
    // wraps. Shifting by 8 leaves 24 bits of colour under an opaque alpha. Noise hardly
    // compresses: fitting a million pixels into 64 KiB would take about half a bit per pixel.
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = 0xff000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    }
    shown.canvas.setImage(noise);
    shown.edit();
    // A full disk, as root can meet it too: writes past the limit fail with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard one keeps its value, so a process without
    // privileges may raise the soft limit again afterwards.
    rlimit limit = previous;
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = test::saveAndWait(shown.model);
    // The limit holds for the whole process, so it is lifted before any check can report or write
    // something.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown.model.errorMessage().has_value());
    EXPECT_TRUE(shown.model.isCurrentDocumentEdited());
    // The old bytes survive only if the write does not begin by truncating the destination.
    EXPECT_EQ(fixtures::readAll(path), before);
}

// The two calls differ on purpose in the result they expect: saving the current file without one
// is false, though not an error worth a message, while saving all edits when there are none counts
// as done.
TEST(DocumentModelSaving, NothingToSaveWithoutASelection)
{
    DocumentModel model;
    EXPECT_FALSE(test::saveAndWait(model));
    EXPECT_FALSE(model.errorMessage());
    EXPECT_TRUE(test::saveAllEditsAndWait(model));
}

TEST(DocumentModelSaving, AQuarterTurnSavedFourTimesLeavesTheJpegsPixelsAsTheyWere)
{
    QTemporaryDir dir;
    // 64 × 48 is a whole number of coding blocks both ways.
    const QString path = fixtures::save(fixtures::detailed(64, 48), dir, QStringLiteral("photo.jpg[Q=85]"));
    const QImage original = ImageLoading::loadOriented(QUrl::fromLocalFile(path));
    ShownImage shown(path);
    for (int save = 1; save <= 4; ++save) {
        // The count can be set to 1 in each round because the save before it reset it to 0 and
        // turned the canvas's own image. Odd saves therefore give 48 × 64 and even ones 64 × 48.
        shown.canvas.setQuarterTurns(1);
        shown.model.updateImageEditState(QUrl::fromLocalFile(path), shown.canvas);
        ASSERT_TRUE(test::saveAndWait(shown.model));
        EXPECT_EQ(shown.canvas.quarterTurns(), 0);
        EXPECT_EQ(shown.canvas.image().size(), save % 2 ? QSize(48, 64) : QSize(64, 48));
        EXPECT_FALSE(shown.model.isCurrentDocumentEdited());
    }
    // Four quarter turns make a full circle. The comparison is exact, with no tolerance, so it
    // holds only if no save loses anything by encoding the pixels anew.
    EXPECT_EQ(ImageLoading::loadOriented(QUrl::fromLocalFile(path)), original);
}

TEST(DocumentModelSaving, ATurnOfAJpegWithPartialEdgeBlocksIsReencodedUpright)
{
    QTemporaryDir dir;
    // 60 rows are no whole number of coding blocks: the turn is encoded from the pixels.
    const QString path = cameraJpeg(dir);
    ShownImage shown(path);
    shown.canvas.setQuarterTurns(1);
    // No markup is added, so the turn is the only change and the choice of how to write it depends
    // on the turn alone.
    shown.model.updateImageEditState(QUrl::fromLocalFile(path), shown.canvas);
    ASSERT_TRUE(test::saveAndWait(shown.model));
    const QImage saved = ImageLoading::loadOriented(QUrl::fromLocalFile(path));
    ASSERT_EQ(saved.size(), QSize(60, 80));
    // Red was top-left: a clockwise turn puts it top-right.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.75, 0.25), Qt::red, 40));
    // A clockwise turn takes a point (x, y) to (1 − y, x), so the white quadrant moves from (0.75,
    // 0.75) at the bottom right to (0.25, 0.75) at the bottom left.
    EXPECT_TRUE(fixtures::near(fixtures::colourAt(saved, 0.25, 0.75), Qt::white, 40));
    EXPECT_EQ(exifValue(path, "Exif.Image.Model"), "QuilletCam 1");
}
