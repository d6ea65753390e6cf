// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/image/ZoomableImageView.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "views/LockedOptionalArray.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstddef>
#include <gtest/gtest.h>
#include <new>
#include <thread>

using namespace quillet;
using namespace quillet::fixtures;

namespace {

// Lets every queued thumbnail finish and hand its result back.
void finishThumbnails()
{
    // The order matters: once the pool is idle, every finished job has queued its result for this
    // thread, so one pass over the pending events delivers them all. Processing events first could
    // miss a job that is still running.
    QThreadPool::globalInstance()->waitForDone();
    test::processPendingEvents();
}

// Looks an entry up by the local-file URL of its path. A path that is not open throws, which gtest
// reports as a failure of the running test, so no test goes on with a wrong entry.
const OpenFile& entryFor(const DocumentModel& model, const QString& path)
{
    for (const OpenFile& file : model.openFiles())
        if (file.url == QUrl::fromLocalFile(path))
            return file;
    throw std::runtime_error("not open");
}

class DocumentModelThumbnails : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test starts with an empty directory
    // of its own, and the files in it go when the fixture is destroyed.
    QTemporaryDir dir;
};

std::map<QString, QString> rowsByLabel(const QList<FileInfo>& rows)
{
    std::map<QString, QString> byLabel;
    // The order of the rows is lost here, and if two rows carried the same label the later one
    // would win. Tests that care about order read the list itself.
    for (const FileInfo& row : rows)
        byLabel[row.label] = row.value;
    return byLabel;
}

} // namespace

TEST_F(DocumentModelThumbnails, TwoRequestsMakeOneThumbnailOfTheImage)
{
    const QString path = save(quadrants(4000, 3000), dir, QStringLiteral("photo.jpg"));
    DocumentModel model;
    model.open({url(path)});
    QSignalSpy stored(&model, &DocumentModel::thumbnailCacheChanged);
    model.requestThumbnail(entryFor(model, path));
    // No events run between the two calls, so the first request is still pending when the second
    // arrives. The single signal counted below shows that the second one stored nothing of its
    // own.
    model.requestThumbnail(entryFor(model, path));
    EXPECT_TRUE(model.pendingThumbnailRequests().contains(url(path)));
    finishThumbnails();

    EXPECT_EQ(stored.count(), 1);
    EXPECT_TRUE(model.pendingThumbnailRequests().isEmpty());
    ASSERT_TRUE(model.thumbnailCache().contains(url(path)));
    // Both sides shrink by the same factor, so the shape is kept: 4000 / 12.5 = 320 and 3000 /
    // 12.5 = 240.
    EXPECT_EQ(model.thumbnailCache()[url(path)].size(), QSize(320, 240));

    model.requestThumbnail(entryFor(model, path)); // cached: nothing more to do
    // Checked without finishing anything first: an empty pending set right after the call means
    // that no new request was recorded.
    EXPECT_TRUE(model.pendingThumbnailRequests().isEmpty());
}

TEST_F(DocumentModelThumbnails, PdfThumbnailShowsTheFirstPageWithinTheCell)
{
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(test::writeFile(path, test::makeNumberedPdf(3)));
    DocumentModel model;
    model.open({url(path)});
    model.requestThumbnail(entryFor(model, path));
    finishThumbnails();
    ASSERT_TRUE(model.thumbnailCache().contains(url(path)));
    const QSize size = model.thumbnailCache()[url(path)].size();
    // The page must fit a cell of 180 × 220 and reach the edge, give or take a pixel, on at least
    // one side. A page of 612 × 792, say, would scale by 220 / 792 to 170 × 220: the width falls
    // short of 179, but the height passes.
    EXPECT_TRUE(size.width() <= 180 && size.height() <= 220 && (size.width() >= 179 || size.height() >= 219))
        << size.width() << "x" << size.height();
}

TEST_F(DocumentModelThumbnails, AFileClosedMeanwhileGetsNothingStored)
{
    const QString path = save(quadrants(400, 300), dir, QStringLiteral("a.png"));
    DocumentModel model;
    model.open({url(path)});
    model.requestThumbnail(entryFor(model, path));
    // Even if the worker has already finished, its result cannot have been delivered yet, because
    // no events have run since the request. The close therefore comes before the delivery on every
    // run, whatever the timing.
    model.closeSelected();
    finishThumbnails();
    EXPECT_TRUE(model.thumbnailCache().isEmpty());
    EXPECT_TRUE(model.pendingThumbnailRequests().isEmpty());
}

TEST_F(DocumentModelThumbnails, AFailedThumbnailClearsItsRequestAndMayBeAskedAgain)
{
    const QString path = dir.filePath(QStringLiteral("broken.png"));
    writeAll(path, "not a png at all");
    DocumentModel model;
    model.open({url(path)});
    model.requestThumbnail(entryFor(model, path));
    finishThumbnails();
    EXPECT_TRUE(model.thumbnailCache().isEmpty());
    // A failure has to empty the pending set as a success does. Had the URL stayed there, the
    // retry below would look like a repeat of a request still under way.
    EXPECT_TRUE(model.pendingThumbnailRequests().isEmpty());

    // Writes a readable image over the same path, so the retry uses the same URL and the same open
    // entry; only the content of the file has changed.
    save(quadrants(40, 30), dir, QStringLiteral("broken.png"));
    model.requestThumbnail(entryFor(model, path));
    finishThumbnails();
    EXPECT_TRUE(model.thumbnailCache().contains(url(path)));
}

TEST_F(DocumentModelThumbnails, AModelGoneBeforeTheResultIsLeftAlone)
{
    const QString path = save(quadrants(400, 300), dir, QStringLiteral("a.png"));
    // A second model built in the first one's memory, holding the same entries: a result that
    // found its model by address alone would land in it.
    alignas(DocumentModel) std::byte place[sizeof(DocumentModel)];
    // Placement new puts the model into the buffer, so its lifetime is managed by hand and the
    // same address can be used again after the explicit destructor call.
    auto* first = new (place) DocumentModel;
    first->open({url(path)});
    // Kept as a list of its own, because the first model is destroyed before the second one needs
    // the entries.
    const QList<OpenFile> entries = first->openFiles();
    first->requestThumbnail(entries.first());
    // The request is still outstanding here: no events have run, so its result can only be
    // delivered after this model is gone.
    first->~DocumentModel();
    auto* second = new (place) DocumentModel;
    // Nothing destroys an object made by placement new automatically. The guard does it on leaving
    // the test, before the buffer it lives in goes away.
    const auto destroySecond = qScopeGuard([second] { second->~DocumentModel(); });
    second->setOpenFiles(entries);

    finishThumbnails();
    EXPECT_TRUE(second->thumbnailCache().isEmpty());
}

TEST_F(DocumentModelThumbnails, FileInfoOfAPdfInTheViewer)
{
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(test::writeFile(path, test::makeNumberedPdf(5)));
    DocumentModel model;
    // With no file open there is nothing to describe, so the list is empty rather than filled with
    // blank rows.
    EXPECT_TRUE(model.fileInfo().isEmpty());
    model.open({url(path)});
    PdfView view;
    view.setDocument(PdfDocument::open(url(path)));
    model.attachPdfPageView(&view);

    const QList<FileInfo> rows = model.fileInfo();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].label, QStringLiteral("名称"));
    EXPECT_EQ(rows[0].value, QStringLiteral("report.pdf"));
    EXPECT_EQ(rows[1].label, QStringLiteral("大小"));
    // The expected text is formatted with the default locale and the real file size, so the check
    // holds whatever the machine's language or the size of the fixture.
    EXPECT_EQ(rows[1].value, QLocale().formattedDataSize(QFileInfo(path).size(), 1, QLocale::DataSizeSIFormat));
    EXPECT_EQ(rows[2].label, QStringLiteral("页数"));
    EXPECT_EQ(rows[2].value, QStringLiteral("5 页"));
    // Row ids are made anew on each call: the same row, asked for twice, has two different ids.
    // They cannot be used to recognise a row across calls.
    EXPECT_NE(rows[0].id, model.fileInfo()[0].id);
}

TEST_F(DocumentModelThumbnails, FileInfoOfAnImageOnTheCanvasAndOfADeletedFile)
{
    const QString path = save(quadrants(4000, 3000), dir, QStringLiteral("photo.jpg"));
    DocumentModel model;
    model.open({url(path)});
    ZoomableImageView canvas;
    canvas.setImage(ImageLoading::loadOriented(url(path)));
    model.attachImageCanvas(&canvas);

    std::map<QString, QString> rows = rowsByLabel(model.fileInfo());
    // Reading with operator[] inserts an empty value for a missing label, so the presence of a row
    // is tested with count() instead.
    EXPECT_EQ(rows[QStringLiteral("尺寸")], QStringLiteral("4000 × 3000 像素"));
    EXPECT_TRUE(rows.count(QStringLiteral("大小")));

    QFile::remove(path);
    rows = rowsByLabel(model.fileInfo());
    // The size comes from the file on disk at the time of the call, so its row disappears with the
    // file, while the name is still known.
    EXPECT_EQ(rows.count(QStringLiteral("大小")), 0u);
    EXPECT_EQ(rows[QStringLiteral("名称")], QStringLiteral("photo.jpg"));
}

TEST(LockedOptionalArray, ValuesSetFromManyThreadsComeBackInSlotOrder)
{
    LockedOptionalArray<int> slots(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&slots, t] {
            // The four threads share out the slots without overlap: thread 0 takes 63, 59, … 3 and
            // thread 3 takes 60, 56, … 0. Each counts downwards, so values arrive roughly in
            // reverse and the order of the result cannot come from the order of arrival. Multiples
            // of 5 stay unset, which leaves gaps to be closed.
            for (int i = 63 - t; i >= 0; i -= 4)
                if (i % 5 != 0)
                    slots.set(i * 10, i);
        });
    // All writers must have ended before the slots are read, or the result could lack values.
    for (std::thread& thread : threads)
        thread.join();
    QList<int> expected;
    for (int i = 0; i < 64; ++i)
        if (i % 5 != 0)
            expected.append(i * 10);
    // Unset slots are dropped and the rest keep their slot order: 10, 20, 30, 40, 60 and so on, 51
    // values from 64 slots.
    EXPECT_EQ(slots.compacted(), expected);
}
