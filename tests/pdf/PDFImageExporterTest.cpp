// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PDFImageExporter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <memory>

using namespace quillet;
using namespace quillet::test;
namespace Exporter = quillet::PDFImageExporter;

namespace {

// Checks how PDF pages become image files: the pixel size and rendering of one page, the names of
// files and folders, and the export of page lists, both blocking and in the background. The
// blocking exportPages returns an empty optional on success and the first failure otherwise, while
// startExport hands its outcome to a callback that arrives through the event loop, which is why
// those tests wait with qWaitFor. Page indices and destination URLs run in parallel, one URL for
// each page. The background tests that expect a folder to vanish create it first and name it in
// the job as the one to clean up. The report's path serves for building names, so no file has to
// exist there.
const QUrl report = QUrl::fromLocalFile("/docs/Report.pdf");

// Turns bare names into file URLs inside the folder, in the given order, so that each lines up
// with the page index at the same position. It creates no files.
QList<QUrl> urlsIn(const QTemporaryDir& dir, const QStringList& names)
{
    QList<QUrl> urls;
    for (const QString& name : names)
        urls.append(QUrl::fromLocalFile(dir.filePath(name)));
    return urls;
}

} // namespace

TEST(PDFImageExporter, PixelSizeFollowsResolutionRotationAndLimits)
{
    using Kind = PDFImageExportError::Kind;
    struct Case {
        QSizeF bounds;
        int rotation;
        double dpi;
        QSize expected;          // when it succeeds
        std::optional<Kind> error;
    };
    // A side in pixels is points times dpi over 72, rounded: 595 at 300 dpi is 2479.17 and gives
    // 2479, while 100 gives 416.67 and so 417. Quarter turns swap the sides, and -90 counts as
    // 270. A side of 20,000 pixels still passes and 20,001 does not; 10,000 by 10,001 fails on its
    // area although both sides are short enough. A tiny page gets at least one pixel each way, and
    // a resolution of zero is reported as an invalid page size.
    const QList<Case> cases = {
        { { 595, 842 }, 0, 300, { 2479, 3508 }, {} },
        { { 595, 842 }, 0, 144, { 1190, 1684 }, {} },
        { { 595, 842 }, 90, 300, { 3508, 2479 }, {} },
        { { 595, 842 }, 270, 300, { 3508, 2479 }, {} },
        { { 595, 842 }, -90, 300, { 3508, 2479 }, {} },
        { { 595, 842 }, 180, 300, { 2479, 3508 }, {} },
        { { 4800, 100 }, 0, 300, { 20000, 417 }, {} },
        { { 100, 4800 }, 90, 300, { 20000, 417 }, {} },
        { { 4800.24, 100 }, 0, 300, {}, Kind::pageTooLarge },
        { { 2400, 2400.24 }, 0, 300, {}, Kind::pageTooLarge }, // 10,000 × 10,001
        { { 0.1, 0.1 }, 0, 72, { 1, 1 }, {} },
        { { 0, 842 }, 0, 300, {}, Kind::invalidPageSize },
        { { 595, -1 }, 0, 300, {}, Kind::invalidPageSize },
        { { 595, 842 }, 0, 0, {}, Kind::invalidPageSize },
    };
    for (const Case& c : cases) {
        // The 4 is a page number that plays no part in the size. It is there to come back in the
        // error, where it is checked below.
        const auto result = Exporter::pixelSize(c.bounds, c.rotation, 4, c.dpi);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<PDFImageExportError>(result)) << c.bounds.width() << " " << c.dpi;
            EXPECT_EQ(std::get<PDFImageExportError>(result).kind(), *c.error);
            EXPECT_EQ(std::get<PDFImageExportError>(result).pageNumber(), 4);
        } else {
            ASSERT_TRUE(std::holds_alternative<QSize>(result)) << c.bounds.width() << " " << c.dpi;
            EXPECT_EQ(std::get<QSize>(result), c.expected) << c.bounds.width() << " " << c.rotation;
        }
    }
}

TEST(PDFImageExporter, RendersARotatedPageUprightAtItsExactSize)
{
    auto document = PdfDocument::fromData(
        withStoredRotation(makePdf({ { "XXXX" } }, QPageSize(QSize(595, 842), QString(), QPageSize::ExactMatch)), { 270 }));
    ASSERT_TRUE(document);
    const auto result = Exporter::render(*document->page(0), 1, 144);
    ASSERT_TRUE(std::holds_alternative<QImage>(result));
    const QImage image = std::get<QImage>(result);
    // The stored turn of 270 swaps the sides, and 144 dpi doubles the points: 842 becomes a width
    // of 1684 and 595 a height of 1190.
    EXPECT_EQ(image.size(), QSize(1684, 1190));
    // Text at the top left of the unrotated page ends up at the bottom left.
    int darkBottomLeft = 0;
    // Counts dark pixels in the bottom left corner, a quarter of the image each way: rows from 892
    // on and columns below 421. Text turned the wrong way would land in another corner and leave
    // this one empty.
    for (int y = image.height() * 3 / 4; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 4; ++x)
            darkBottomLeft += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(darkBottomLeft, 20);
}

TEST(PDFImageExporter, FileNames)
{
    // Page indices count from zero and the names from one, so index 2 is named page 3. The jpeg
    // format gets the short ending jpg.
    EXPECT_EQ(Exporter::singlePageFileName(report, 2, PDFImageExportFormat::png), QStringLiteral("Report-第3页.png"));
    EXPECT_EQ(Exporter::singlePageFileName(report, 1499, PDFImageExportFormat::jpeg), QStringLiteral("Report-第1500页.jpg"));
    // The last ending alone is removed, so a dot inside the name stays.
    EXPECT_EQ(Exporter::exportDirectoryBaseName(QUrl::fromLocalFile("/a/my.report.pdf")), QStringLiteral("my.report-图片"));

    const QUrl folder = QUrl::fromLocalFile("/out/Report-图片");
    QList<int> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(i);
    // Numbers are padded with zeros to at least three digits, even though twelve pages would need
    // just two.
    const QList<QUrl> names = Exporter::allPagesDestinationURLs(report, folder, twelve, PDFImageExportFormat::png);
    ASSERT_EQ(names.size(), 12);
    EXPECT_EQ(names.first().toLocalFile(), QStringLiteral("/out/Report-图片/Report-第001页.png"));
    EXPECT_EQ(names.last().toLocalFile(), QStringLiteral("/out/Report-图片/Report-第012页.png"));

    QList<int> many;
    for (int i = 0; i < 1500; ++i)
        many.append(i);
    // With 1500 pages every number gets four digits, the first page included, so that sorting by
    // name keeps the page order.
    const QList<QUrl> long_ = Exporter::allPagesDestinationURLs(report, folder, many, PDFImageExportFormat::jpeg);
    EXPECT_EQ(long_.first().fileName(), QStringLiteral("Report-第0001页.jpg"));
    EXPECT_EQ(long_.last().fileName(), QStringLiteral("Report-第1500页.jpg"));
}

TEST(PDFImageExporter, UniqueExportDirectories)
{
    QTemporaryDir dir;
    const QUrl folder = QUrl::fromLocalFile(dir.path());
    // Called twice with the same name: the first call gets the plain name, and the second finds it
    // taken and gets the suffix 2. There is no suffix 1.
    const auto first = Exporter::createUniqueExportDirectory(folder, "Report-图片");
    const auto second = Exporter::createUniqueExportDirectory(folder, "Report-图片");
    ASSERT_TRUE(std::holds_alternative<QUrl>(first));
    ASSERT_TRUE(std::holds_alternative<QUrl>(second));
    EXPECT_EQ(std::get<QUrl>(first).fileName(), QStringLiteral("Report-图片"));
    EXPECT_EQ(std::get<QUrl>(second).fileName(), QStringLiteral("Report-图片-2"));
    EXPECT_TRUE(QFileInfo(std::get<QUrl>(second).toLocalFile()).isDir());

    // A plain file takes a name as well.
    ASSERT_TRUE(writeFile(dir.filePath("Full"), "x"));
    // Takes all the suffixes from 2 to 999. Together with the plain file above this leaves no name
    // to try, and the call must give up instead of counting on.
    for (int k = 2; k <= 999; ++k)
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Full-%1").arg(k)));
    const auto exhausted = Exporter::createUniqueExportDirectory(folder, "Full");
    ASSERT_TRUE(std::holds_alternative<PdfFailure>(exhausted));
    EXPECT_EQ(std::get<PdfFailure>(exhausted).kind, PdfFailure::Kind::exportFolderNamesTaken);

    // The parent folder is missing and is not created along the way. This is a different kind of
    // failure from running out of names, and it carries a reason.
    const auto noParent = Exporter::createUniqueExportDirectory(QUrl::fromLocalFile(dir.filePath("missing/deeper")), "R");
    ASSERT_TRUE(std::holds_alternative<PdfFailure>(noParent));
    EXPECT_EQ(std::get<PdfFailure>(noParent).kind, PdfFailure::Kind::exportFolderNotMade);
    EXPECT_FALSE(std::get<PdfFailure>(noParent).reason.isEmpty());
}

TEST(PDFImageExporter, ExportsEveryPageAsItsFormatWithResolution)
{
    QTemporaryDir dir;
    const QByteArray pdf = makeNumberedPdf(5);
    const QList<int> pages = { 0, 1, 2, 3, 4 };
    const QList<QUrl> urls = urlsIn(dir, { "a.png", "b.png", "c.jpg", "d.png", "e.jpg" });
    // The options ask for png, yet two of the destinations end in jpg: the ending of each file
    // decides its format. An empty result means success, hence the ASSERT_FALSE.
    ASSERT_FALSE(Exporter::exportPages(pdf, pages, urls, { PDFImageExportFormat::png, 72 }));
    for (const QUrl& url : urls) {
        QImageReader reader(url.toLocalFile());
        EXPECT_EQ(reader.format(), url.fileName().endsWith("png") ? QByteArray("png") : QByteArray("jpeg"));
        const QImage image = reader.read();
        // At 72 dpi one point is one pixel, so the width is that of the page in points.
        EXPECT_NEAR(image.width(), 595, 1);
        // The resolution is kept in the file as dots per metre: 72 divided by 0.0254 is about
        // 2835. The tolerance covers the rounding to whole numbers.
        EXPECT_NEAR(image.dotsPerMeterX(), 72 / 0.0254, 2);
    }
}

TEST(PDFImageExporter, FirstFailureStopsAndKeepsEarlierFiles)
{
    QTemporaryDir dir;
    const QByteArray pdf = makeNumberedPdf(3);
    const PDFImageExportOptions options { PDFImageExportFormat::png, 36 };

    // Index 5 does not exist in a document of three pages. The error names it as page 6, counted
    // from one. The third entry is a valid page, so the absence of its file shows that the export
    // ended at the failure.
    auto missing = Exporter::exportPages(pdf, { 0, 5, 1 }, urlsIn(dir, { "1.png", "2.png", "3.png" }), options);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, PdfFailure::of(PDFImageExportError::missingPage(6)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "1.png" });

    auto unsupported = Exporter::exportPages(pdf, { 0, 1 }, urlsIn(dir, { "x.png", "y.txt" }), options);
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(*unsupported, PdfFailure::of(ImageWritingError::unsupported(QStringLiteral("txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath("y.txt")));

    const QList<QUrl> two = urlsIn(dir, { "p.png", "q.png" });
    for (const QByteArray& bad : { QByteArray("not a pdf"), QByteArray() })
        EXPECT_EQ(Exporter::exportPages(bad, { 0, 1 }, two, options), PdfFailure::of(PDFImageExportError::invalidDocument()));
    // One page with two destinations: lists of different length are refused as an invalid document
    // before anything is written, just like unreadable data.
    EXPECT_EQ(Exporter::exportPages(pdf, { 0 }, two, options), PdfFailure::of(PDFImageExportError::invalidDocument()));
    EXPECT_FALSE(QFile::exists(dir.filePath("p.png")));
}

TEST(PDFImageExporter, FailedBackgroundExportRemovesItsFolder)
{
    QTemporaryDir dir;
    const auto created = Exporter::createUniqueExportDirectory(QUrl::fromLocalFile(dir.path()), "Report-图片");
    const QUrl folder = std::get<QUrl>(created);
    QObject receiver;

    Exporter::Job job;
    job.documentData = makeNumberedPdf(3);
    job.pageIndices = { 0, 1, 2 };
    job.destinationURLs = Exporter::allPagesDestinationURLs(report, folder, job.pageIndices, PDFImageExportFormat::png);
    job.options = { PDFImageExportFormat::png, 36 };
    job.cleanupDirectoryOnFailure = folder;
    // The counter is shared with the encoder, so it lives as long as any copy of the function
    // does, and it is atomic because the encoder may run on another thread.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The third page fails after two have been encoded, so the folder to be removed is not an
    // empty one.
    job.encoder = [calls](const QImage& image, const QString& ext, double dpi) -> Exporter::EncodedImage {
        if (++*calls == 3)
            return ImageWritingError::encodingDidNotComplete();
        return Exporter::encodeImage(image, ext, dpi);
    };
    // The outer optional tells whether the export has ended, the inner one whether it failed. A
    // success is an outer value holding an empty inner one.
    std::optional<std::optional<PdfFailure>> outcome;
    Exporter::startExport(&receiver, job, [&](Exporter::Outcome ended) { outcome = ended.failure; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(*outcome, PdfFailure::of(ImageWritingError::encodingDidNotComplete()));
    EXPECT_FALSE(QFileInfo::exists(folder.toLocalFile()));

    job.encoder = Exporter::encodeImage;
    // The failed run has removed the folder, so it must be made again before the same job can
    // write into it.
    ASSERT_TRUE(QDir().mkpath(folder.toLocalFile()));
    // Without this the wait below would see the old outcome and return at once.
    outcome.reset();
    Exporter::startExport(&receiver, job, [&](Exporter::Outcome ended) { outcome = ended.failure; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    EXPECT_FALSE(*outcome);
    // The job still names the folder for cleaning up, but after a success the folder and its three
    // files stay.
    EXPECT_EQ(QDir(folder.toLocalFile()).entryList(QDir::Files).size(), 3);
}

TEST(PDFImageExporter, StoppedAfterPageThreeOfTwentyEndsThereAndLeavesNoFolder)
{
    QTemporaryDir dir;
    const QUrl folder = std::get<QUrl>(Exporter::createUniqueExportDirectory(QUrl::fromLocalFile(dir.path()), "Report-图片"));
    QObject receiver;
    Exporter::Job job;
    job.documentData = makeNumberedPdf(20);
    for (int i = 0; i < 20; ++i)
        job.pageIndices.append(i);
    job.destinationURLs = Exporter::allPagesDestinationURLs(report, folder, job.pageIndices, PDFImageExportFormat::png);
    job.options = { PDFImageExportFormat::png, 36 };
    job.cleanupDirectoryOnFailure = folder;
    job.control = std::make_shared<Exporter::ExportControl>();
    // Atomic, because the callback may write them on the export's thread while the test reads them
    // on its own.
    std::atomic<int> lastWritten { 0 };
    std::atomic<int> filesAtStop { -1 };
    // The function is stored inside the control itself, so it holds a plain pointer. A shared one
    // would make the control keep itself alive for good.
    job.control->onPageWritten = [&, control = job.control.get()](int written) {
        lastWritten = written;
        if (written == 3) {
            // Counts the files at the moment page 3 is reported. Three files show that a page is
            // on disk before its callback runs.
            filesAtStop = int(QDir(folder.toLocalFile()).entryList(QDir::Files).size());
            control->stopRequested = true;
        }
    };
    std::optional<Exporter::Outcome> outcome;
    Exporter::startExport(&receiver, job, [&](Exporter::Outcome ended) { outcome = ended; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
    // A stop is an ending of its own: it sets stopped and leaves the failure empty, yet the folder
    // is removed as after a failure.
    EXPECT_TRUE(outcome->stopped);
    EXPECT_FALSE(outcome->failure);
    EXPECT_EQ(filesAtStop, 3);
    EXPECT_EQ(lastWritten, 3) << "nothing is written after the stop";
    EXPECT_FALSE(QFileInfo::exists(folder.toLocalFile()));
}

TEST(PDFImageExporter, CompletionIsDroppedOnceTheReceiverIsGone)
{
    QTemporaryDir dir;
    bool called = false;
    {
        // The receiver goes out of scope right after the start, before the event loop has run, so
        // no completion can have been delivered to it yet.
        QObject receiver;
        Exporter::Job job;
        job.documentData = makeNumberedPdf(1);
        job.pageIndices = { 0 };
        job.destinationURLs = urlsIn(dir, { "one.png" });
        job.options = { PDFImageExportFormat::png, 36 };
        Exporter::startExport(&receiver, job, [&](Exporter::Outcome) { called = true; });
    }
    // The export itself does not depend on the receiver: its file must still appear. Once it does,
    // the further wait gives a late completion time to arrive before the flag is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir.filePath("one.png")); }, 10000));
    expectQuietFor(50);
    EXPECT_FALSE(called);
}
