// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfDocument.h"
#include "pdf/PdfTextIndex.h"
#include "pdf/PdfPage.h"
#include "support/PdfFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Tests PDF documents from opening through rendering, rotation and text search to saving.
// openBytes reads from memory and gives a document without a URL, while the tests about files that
// move or change go through PdfDocument::open; both return null for input without a usable page.
// Pages are plain pointers obtained from the document, so the document has to outlive them. A new
// rotation is held by the open document and reaches the bytes with dataRepresentation or write,
// and the tests read it back from there. Most input is built by the fixtures, down to single PDF
// objects where the damage has to be exact.
std::shared_ptr<PdfDocument> openBytes(const QByteArray& bytes)
{
    return PdfDocument::fromData(bytes);
}

// The darkest pixels' centre, as a fraction of the image size.
QPointF inkCentre(const QImage& image)
{
    // Sums the positions of all dark pixels and divides by their number and by the image size. The
    // result is a fraction from 0 to 1, so images of different size and orientation can be
    // compared: ink around column 50 of 200 gives 0.25. The count is a double to keep the
    // divisions from cutting.
    double sx = 0, sy = 0, n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(rgb.pixel(x, y)) < 128) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    }
    // An image without ink has no centre. The -1 lies outside the range of real results and avoids
    // a division by zero.
    return n == 0 ? QPointF(-1, -1) : QPointF(sx / n / rgb.width(), sy / n / rgb.height());
}

} // namespace

TEST(PdfDocument, APreloadedFileIsTakenOnceAndOnlyForThatFile)
{
    QTemporaryDir dir;
    const QUrl three = QUrl::fromLocalFile(dir.filePath("three.pdf"));
    const QUrl other = QUrl::fromLocalFile(dir.filePath("other.pdf"));
    ASSERT_TRUE(writeFile(three.toLocalFile(), makeNumberedPdf(3)));
    ASSERT_TRUE(writeFile(other.toLocalFile(), makeNumberedPdf(2)));

    // Takes the reading held for the URL and returns its document. The result is null in two
    // cases: nothing is held for this URL, or the file that was read could not be opened.
    const auto preloaded = [](const QUrl& url) {
        const auto reading = PdfDocument::takePreloading(url);
        return reading ? reading->get() : nullptr;
    };
    PdfDocument::preload(three);
    const std::shared_ptr<PdfDocument> early = preloaded(three);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->pageCount(), 3);
    EXPECT_EQ(early->documentURL(), three);
    // The first call has taken the document away, so a second one finds nothing.
    EXPECT_FALSE(preloaded(three));

    PdfDocument::preload(three);
    // Asking for a file other than the preloaded one gives nothing and also discards what was
    // held, as the next line shows.
    EXPECT_FALSE(preloaded(other));
    EXPECT_FALSE(preloaded(three)); // dropped by the other file's question

    const QUrl broken = QUrl::fromLocalFile(dir.filePath("broken.pdf"));
    // The data starts like a PDF but has no content behind it, so the reading runs and ends
    // without a document.
    ASSERT_TRUE(writeFile(broken.toLocalFile(), "%PDF-1.4 not really"));
    PdfDocument::preload(broken);
    EXPECT_FALSE(preloaded(broken));
}

TEST(PdfDocument, OpensFileAndFindsItsPages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("three.pdf");
    ASSERT_TRUE(writeFile(path, makeNumberedPdf(3)));
    auto document = PdfDocument::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 3);
    EXPECT_EQ(document->documentURL(), QUrl::fromLocalFile(path));
    // Indices just outside the range, on either side, give null instead of the nearest page.
    EXPECT_EQ(document->page(-1), nullptr);
    EXPECT_EQ(document->page(3), nullptr);
    EXPECT_EQ(document->index(document->page(2)), 2);

    auto other = openBytes(makeNumberedPdf(3));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->documentURL().isEmpty());
    // The other document has the same content, and its page stands at a valid position. It still
    // gives -1, because a page belongs to the one document that handed it out.
    EXPECT_EQ(document->index(other->page(0)), -1);
    EXPECT_EQ(document->index(nullptr), -1);

    const QRectF bounds = document->page(0)->bounds();
    EXPECT_EQ(bounds.topLeft(), QPointF(0, 0));
    // An A4 page in points, with a tolerance for the rounding of its size.
    EXPECT_NEAR(bounds.width(), 595.3, 0.5);
    EXPECT_NEAR(bounds.height(), 841.9, 0.5);
}

TEST(PdfDocument, UnreadableInputGivesNone)
{
    QByteArray random(4096, Qt::Uninitialized);
    // The fixed seed makes the noise the same on every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& c : random)
        c = char(generator.bounded(256));
    const QByteArray valid = makeNumberedPdf(2);
    // From nothing at all to nearly right: no bytes, pure noise, noise behind a genuine header,
    // and a real file cut off after 40 bytes.
    const QList<QByteArray> cases = {
        QByteArray(),
        random,
        QByteArray("%PDF-1.4\n") + random,
        valid.left(40),
    };
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(openBytes(bytes)) << bytes.size();

    QTemporaryDir dir;
    // The same cut reached through a file path, followed by a path with no file and a URL that is
    // not local. Each has to give null.
    ASSERT_TRUE(writeFile(dir.filePath("damaged.pdf"), valid.left(40)));
    EXPECT_FALSE(PdfDocument::open(QUrl::fromLocalFile(dir.filePath("damaged.pdf"))));
    EXPECT_FALSE(PdfDocument::open(QUrl::fromLocalFile(dir.filePath("missing.pdf"))));
    EXPECT_FALSE(PdfDocument::open(QUrl("https://example.com/a.pdf")));
}

// Files poppler accepts although no page of them can be shown.
TEST(PdfDocument, DocumentsWithoutAUsablePageGiveNone)
{
    // The pieces of a minimal document: object 1 is the catalog, which points to object 2, the
    // page tree, whose one child is the page in object 3. Each case breaks one part of this chain.
    const QByteArray catalog = "<</Type/Catalog/Pages 2 0 R>>";
    const QByteArray page = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>";
    // Varies just the number of pages that the tree claims, while the list of children always
    // names one.
    const auto pages = [](const QByteArray& count) { return "<</Type/Pages/Kids[3 0 R]/Count " + count + ">>"; };
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The counts range from the lowest 32-bit number to hundreds of millions. In the looping tree
    // objects 2 and 3 name each other as children, so following them would go on without reaching
    // a page.
    const QList<Case> cases = {
        { "negative count", rawPdf({ { 1, catalog }, { 2, pages("-2147483648") }, { 3, page } }, "/Size 4/Root 1 0 R") },
        { "huge count", rawPdf({ { 1, catalog }, { 2, pages("213804087") }, { 3, page } }, "/Size 213804087/Root 1 0 R") },
        { "zero count", rawPdf({ { 1, catalog }, { 2, "<</Type/Pages/Kids[]/Count 0>>" } }, "/Size 3/Root 1 0 R") },
        { "missing first object", rawPdf({ { 1, QByteArray() }, { 2, pages("1") }, { 3, page } }, "/Size 4/Root 1 0 R") },
        { "looping page tree",
          rawPdf({ { 1, catalog }, { 2, "<</Type/Pages/Kids[3 0 R]/Count 1>>" },
                   { 3, "<</Type/Pages/Parent 2 0 R/Kids[2 0 R]/Count 1>>" } },
                 "/Size 4/Root 1 0 R") },
        { "no valid size, page missing", rawPdf({ { 1, catalog }, { 2, pages("1") }, { 3, QByteArray() } }, "/Size abc/Root 1 0 R") },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(openBytes(c.bytes)) << c.name;

    // The same construction with a sound page tree is a one-page document.
    auto sound = openBytes(rawPdf({ { 1, catalog }, { 2, pages("1") }, { 3, page } }, "/Size 4/Root 1 0 R"));
    // Guards the cases above: if the hand-made files were unreadable for some other reason, they
    // would all be refused and prove nothing.
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->pageCount(), 1);
    EXPECT_FALSE(sound->page(0)->render(72, 72).isNull());
}

// A few hundred bytes claiming millions of pages, with a trailer that claims as many objects:
// refused before poppler sets aside memory for them (it would take 200 MB for five million
// objects on every parse, and end the process at twenty million).
TEST(PdfDocument, PageCountsTheFileCannotHoldAreRefusedBeforeAnythingIsAllocated)
{
    // The same number goes into the page count and into the trailer's size, so the two claims
    // agree and neither gives the other away.
    const auto claiming = [](const QByteArray& count) {
        return rawPdf({ { 1, "<</Type/Catalog/Pages 2 0 R>>" },
                        { 2, "<</Type/Pages/Kids[3 0 R]/Count " + count + ">>" },
                        { 3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>" } },
                      "/Size " + count + "/Root 1 0 R");
    };
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // The highest memory use of the process so far, which the system counts in kilobytes on Linux.
    // It cannot fall, so the later difference is how far opening the files has pushed it up.
    const long before = usage.ru_maxrss;
    for (const QByteArray& count : { QByteArray("5000000"), QByteArray("20000000") }) {
        const QByteArray bytes = claiming(count);
        // Makes sure that the input stays tiny, so that the claimed number of pages is out of all
        // proportion to it.
        ASSERT_LT(bytes.size(), 700);
        EXPECT_FALSE(openBytes(bytes)) << count.constData();
    }
    getrusage(RUSAGE_SELF, &usage);
    // The limit is 50 MB, well below the 200 MB that the smaller claim would take if it were
    // believed.
    EXPECT_LT(usage.ru_maxrss - before, 50 * 1024);

    // A small claim stays readable: the pages that exist show, the others are blank.
    auto modest = openBytes(claiming("20"));
    // One page exists and 20 are claimed. The count is kept as claimed, and the real page still
    // renders.
    ASSERT_TRUE(modest);
    EXPECT_EQ(modest->pageCount(), 20);
    EXPECT_FALSE(modest->page(0)->render(72, 72).isNull());
}

TEST(PdfDocument, ReadsStoredRotationsIncludingInheritedOnes)
{
    auto direct = openBytes(withStoredRotation(makeNumberedPdf(4), { 0, 90, 180, 270 }));
    ASSERT_TRUE(direct);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(direct->page(i)->rotation(), i * 90);
    // Bounds stay unrotated; the displayed size turns with the page.
    EXPECT_EQ(direct->page(1)->bounds().size(), direct->page(0)->bounds().size());
    // A page turned by 90 degrees is shown with its sides swapped, about 842 by 595 points in
    // place of 595 by 842.
    EXPECT_EQ(direct->page(1)->displayedSize(), direct->page(0)->bounds().size().transposed());

    // Here one rotation is stored for both pages to inherit, instead of one on each page, and each
    // has to report it as its own.
    auto inherited = openBytes(withStoredRotation(makeNumberedPdf(2), { 90 }, true));
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->page(0)->rotation(), 90);
    EXPECT_EQ(inherited->page(1)->rotation(), 90);
}

TEST(PdfDocument, SetRotationNormalisesQuarterTurns)
{
    auto document = openBytes(withStoredRotation(makeNumberedPdf(1), { 270 }));
    ASSERT_TRUE(document);
    PdfPage* page = document->page(0);
    struct Case {
        int set;
        int expected;
    };
    // The angle is set, not added to the old one, and brought into the range from 0 to 270: -90
    // becomes 270, 450 becomes 90, and two full turns become 0. One page is used throughout, so an
    // angle that was added by mistake would show in the next case.
    for (const Case c : { Case { 270 + 90, 0 }, Case { -90, 270 }, Case { 450, 90 }, Case { 180, 180 }, Case { 720, 0 } }) {
        page->setRotation(c.set);
        EXPECT_EQ(page->rotation(), c.expected) << c.set;
    }
}

TEST(PdfDocument, DataRepresentationCarriesRotations)
{
    const QByteArray original = withStoredRotation(makeNumberedPdf(3), { 90 }, true);
    auto document = openBytes(original);
    ASSERT_TRUE(document);
    // Without a change the original bytes come back exactly as they were, not written anew.
    EXPECT_EQ(document->dataRepresentation(), original);

    // All three pages inherit 90. The first goes on to 180, and the last is set to 0, which has to
    // be stored on the page itself, or it would inherit 90 again when reopened.
    document->page(0)->setRotation(document->page(0)->rotation() + 90);
    document->page(2)->setRotation(0);
    const QByteArray rewritten = document->dataRepresentation();
    ASSERT_FALSE(rewritten.isEmpty());
    // The untouched middle page keeps the rotation it inherits.
    EXPECT_EQ(storedRotations(rewritten), (QList<int> { 180, 90, 0 }));

    // Opening the new bytes checks that they form a readable document whose pages report the same
    // angles.
    auto reopened = openBytes(rewritten);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageCount(), 3);
    EXPECT_EQ(reopened->page(0)->rotation(), 180);
    EXPECT_EQ(reopened->page(1)->rotation(), 90);
    EXPECT_EQ(reopened->page(2)->rotation(), 0);
}

TEST(PdfDocument, TurningEveryPageCoversPagesNeverHandedOut)
{
    // Stored 90, 0, 180: one turn, the middle page set on its own after it, the last never asked for.
    auto document = openBytes(withStoredRotation(makeNumberedPdf(3), { 90, -1, 180 }));
    ASSERT_TRUE(document);
    // This page is handed out before the turn, so the turn must also reach a page object already
    // in use.
    EXPECT_EQ(document->page(0)->rotation(), 90);
    // One quarter turn for all: 90 becomes 180, 0 becomes 90 and 180 becomes 270.
    document->rotateAllPages(90);
    EXPECT_EQ(document->page(0)->rotation(), 180);
    EXPECT_EQ(document->page(0)->displayedSize(), document->page(0)->bounds().size());
    // The page's angle already includes the common turn, so it goes from 90 to 270.
    document->page(1)->setRotation(document->page(1)->rotation() + 180);
    EXPECT_EQ(document->page(1)->rotation(), 270);
    // The last page has not been asked for so far, yet its turn to 270 is saved like the others.
    EXPECT_EQ(storedRotations(document->dataRepresentation()), (QList<int> { 180, 270, 270 }));

    // Four turns in all give the file's own rotations back, page set on its own aside.
    document->rotateAllPages(270);
    // Added to the first turn, 270 makes a full circle, and the page is back at its stored 180.
    // The middle page goes from 270 by another 270 to 540, which is 180.
    EXPECT_EQ(document->page(2)->rotation(), 180);
    EXPECT_EQ(document->page(1)->rotation(), 180);
    EXPECT_EQ(storedRotations(document->dataRepresentation()), (QList<int> { 90, 180, 180 }));
}

TEST(PdfDocument, RenderingFollowsTheRotation)
{
    auto document = openBytes(makePdf({ { "XXXXXXXX" } }));
    ASSERT_TRUE(document);
    PdfPage* page = document->page(0);
    const QImage upright = page->render(36, 36);
    ASSERT_FALSE(upright.isNull());
    // 36 dpi is half a pixel for each point, so the page of about 595 by 842 points gives 298 by
    // 421 pixels.
    EXPECT_NEAR(upright.width(), 298, 1);
    EXPECT_NEAR(upright.height(), 421, 1);
    const QPointF ink = inkCentre(upright);
    // The one line of text starts at the top left and is short, so its centre lies in the left
    // half and close to the top.
    EXPECT_LT(ink.x(), 0.5);
    EXPECT_LT(ink.y(), 0.2);

    page->setRotation(90);
    const QImage turned = page->render(36, 36);
    // The sides of the image swap with the page, while the resolution stays the same.
    EXPECT_NEAR(turned.width(), 421, 1);
    EXPECT_NEAR(turned.height(), 298, 1);
    // Text near the top left moves to the top right when the page turns clockwise.
    const QPointF turnedInk = inkCentre(turned);
    EXPECT_GT(turnedInk.x(), 0.8);
    EXPECT_LT(turnedInk.y(), 0.5);

    const QImage thumbnail = page->thumbnail(QSizeF(100, 130), 2);
    // The box of 100 by 130 at scale 2 allows 200 by 260 pixels. The turned page is wider than
    // high, so the width sets the scale, and the height follows from the page's proportions: 200
    // times 595.3 over 841.9 is about 141.
    EXPECT_NEAR(thumbnail.width(), 200, 1);
    EXPECT_LE(thumbnail.height(), 260);
    EXPECT_NEAR(thumbnail.height(), 200.0 * 595.3 / 841.9, 2);
}

TEST(PdfDocument, FindStringIgnoresCaseInDocumentOrder)
{
    auto document = openBytes(makePdf({
        { "nothing here" },
        { "The PDF format", "a pdf file and a Pdf" },
        { "none" },
        { "last pDf" },
    }));
    ASSERT_TRUE(document);
    const QList<PdfSelection> matches = document->findString("PDF");
    // One match is in the first line of the second page, two are in its second line, and one is on
    // the last page. The pages without a match are skipped, so the page indices, counted from
    // zero, are 1, 1, 1 and 3.
    ASSERT_EQ(matches.size(), 4);
    EXPECT_EQ(matches[0].pageIndex(), 1);
    EXPECT_EQ(matches[1].pageIndex(), 1);
    EXPECT_EQ(matches[2].pageIndex(), 1);
    EXPECT_EQ(matches[3].pageIndex(), 3);
    // First line before the second; on one line left to right.
    EXPECT_LT(matches[0].bounds().top(), matches[1].bounds().top());
    EXPECT_LT(matches[1].bounds().left(), matches[2].bounds().left());
    EXPECT_NEAR(matches[1].bounds().center().y(), matches[2].bounds().center().y(), 1);
    // Page space: points from the top left, where the text was drawn.
    const QRectF first = matches[0].bounds();
    EXPECT_GT(first.left(), 50);
    EXPECT_LT(first.right(), 200);
    EXPECT_GT(first.bottom(), 45);
    EXPECT_LT(first.top(), 62);

    // The words are matched as a phrase: of the three hits on that page just one is followed by
    // the word file.
    EXPECT_EQ(document->findString("pdf file").size(), 1);
    // Spaces around the search text are ignored, and a run of spaces inside it counts as one.
    EXPECT_EQ(document->findString("  pdf   file ").size(), 1);
    EXPECT_TRUE(document->findString("absent").isEmpty());
    // An empty search finds nothing, instead of a match at every position.
    EXPECT_TRUE(document->findString("").isEmpty());
}

// The index keeps what the engine extracted, boxes to a thousandth of a point.
TEST(PdfDocument, KeptPageTextsAreTheExtractedOnes)
{
    QList<QStringList> pages;
    for (int i = 0; i < 40; ++i)
        pages.append({ QStringLiteral("page %1 of forty").arg(i + 1), QStringLiteral("ﬁle and ligature") });
    auto document = openBytes(makePdf(pages));
    ASSERT_TRUE(document);
    // The engine extracts text directly, past the document's index, and so gives the values to
    // compare the kept ones with.
    const std::shared_ptr<const PdfEngine> engine = document->engine();
    // Asking for a known text does not extract it, so before the extraction there is nothing to
    // return.
    EXPECT_FALSE(document->knownPageText(3));
    document->extractAllText();
    EXPECT_TRUE(document->isTextExtracted());
    // The first page, one further on and the last, so that a shift in where the pages' texts are
    // kept would show at either end.
    for (int i : { 0, 3, 39 }) {
        const PdfPageText extracted = engine->extractText(i);
        const std::optional<PdfPageText> kept = document->knownPageText(i);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->text, extracted.text);
        EXPECT_TRUE(kept->text.contains(QStringLiteral("page %1 of forty").arg(i + 1)));
        // The boxes are compared by index below, so both lists must have the same length first.
        ASSERT_EQ(kept->boxes.size(), extracted.boxes.size());
        for (qsizetype c = 0; c < kept->boxes.size(); ++c) {
            const QRectF& a = kept->boxes[c];
            const QRectF& b = extracted.boxes[c];
            // Some characters may come without a box. That has to survive, and must not turn into
            // an empty box at some position.
            EXPECT_EQ(a.isNull(), b.isNull()) << c;
            EXPECT_NEAR(a.left(), b.left(), 1e-3);
            EXPECT_NEAR(a.top(), b.top(), 1e-3);
            EXPECT_NEAR(a.right(), b.right(), 1e-3);
            EXPECT_NEAR(a.bottom(), b.bottom(), 1e-3);
        }
    }
    // The drawn word begins with the single character ﬁ, and the search is typed with two separate
    // letters. It has to be found all the same, once on each of the 40 pages.
    EXPECT_EQ(document->findString("file").size(), 40);
}

// Paging through keeps only the texts read last; a search then finds every page and keeps them.
TEST(PdfDocument, PagesReadOneByOneAreKeptOnlyUntilASearchNeedsThemAll)
{
    // 36 pages more than are kept when pages are read singly. Reading them in order drops the
    // first 36, indices 0 to 35, and leaves index 36 as the oldest one kept.
    const int count = PdfTextIndex::maximumLoosePages + 36;
    QList<QStringList> pages;
    for (int i = 0; i < count; ++i)
        pages.append({ QStringLiteral("page %1 river").arg(i + 1) });
    auto document = openBytes(makePdf(pages));
    ASSERT_TRUE(document);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(document->pageText(i).text.contains(QStringLiteral("page %1 ").arg(i + 1))) << i;
    EXPECT_FALSE(document->knownPageText(0));
    EXPECT_FALSE(document->knownPageText(35));
    EXPECT_TRUE(document->knownPageText(36));
    EXPECT_TRUE(document->knownPageText(count - 1));
    // A dropped text is not lost: asking for it with pageText extracts it again.
    EXPECT_TRUE(document->pageText(0).text.contains(QStringLiteral("page 1 ")));

    EXPECT_EQ(document->findString("river").size(), count);
    EXPECT_TRUE(document->isTextExtracted());
    // Reads all pages once more after the search. Before it, such a pass pushed out the early
    // pages; now all of them must stay.
    for (int i = 0; i < count; ++i)
        document->pageText(i);
    for (int i : { 0, 35, count - 1 })
        EXPECT_TRUE(document->knownPageText(i)) << i;
}

TEST(PdfDocument, MatchRectanglesFollowPageRotation)
{
    auto document = openBytes(makePdf({ { "marker" } }));
    ASSERT_TRUE(document);
    const QRectF upright = document->findString("marker").value(0).bounds();
    // Without a match value(0) gives a default selection, whose empty bounds would make the
    // comparisons below meaningless.
    ASSERT_FALSE(upright.isEmpty());

    const double height = document->page(0)->bounds().height();
    document->page(0)->setRotation(90);
    const QRectF turned = document->findString("marker").value(0).bounds();
    // A clockwise quarter turn takes a point (x, y) to (height - y, x). The bottom edge of the
    // word therefore becomes its left edge: on a page 842 high, a bottom at 60 ends up at 782. The
    // old left becomes the new top, and the height becomes the width.
    EXPECT_NEAR(turned.left(), height - upright.bottom(), 0.5);
    EXPECT_NEAR(turned.top(), upright.left(), 0.5);
    EXPECT_NEAR(turned.width(), upright.height(), 0.5);

    // A page stored rotated gives its matches in the displayed orientation as well.
    auto stored = openBytes(withStoredRotation(makePdf({ { "marker" } }), { 90 }));
    ASSERT_TRUE(stored);
    const QRectF storedRect = stored->findString("marker").value(0).bounds();
    EXPECT_NEAR(storedRect.left(), turned.left(), 0.5);
    EXPECT_NEAR(storedRect.top(), turned.top(), 0.5);
}

TEST(PdfDocument, WriteKeepsPermissionsAndWritesThroughLinks)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("target.pdf");
    const QString link = dir.filePath("link.pdf");
    ASSERT_TRUE(writeFile(target, makeNumberedPdf(2)));
    // Sets an explicit combination of permissions, so that a file rewritten with other rights can
    // be told apart.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFileDevice::Permissions before = QFile::permissions(target);
    // The document is opened and saved by the link's name, while the bytes and the permissions
    // belong to the target.
    ASSERT_TRUE(QFile::link(target, link));

    auto document = PdfDocument::open(QUrl::fromLocalFile(link));
    ASSERT_TRUE(document);
    document->page(1)->setRotation(90);
    // Filled with a starting value, so that the kind printed on failure is defined even if write
    // leaves it alone.
    PdfFailure error = PdfFailure::of(PdfFailure::Kind::nothingWritten);
    ASSERT_TRUE(document->write(link, &error)) << "failure kind " << int(error.kind);

    // The link must still be a link. Writing a new file over its name would turn it into a copy
    // and leave the target unchanged.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFile::permissions(target), before);
    EXPECT_EQ(storedRotations(readFile(target)), (QList<int> { 0, 90 }));
    // The target and the link, and nothing else. Hidden files are counted as well, so a temporary
    // file left behind would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(PdfDocument, WriteSurvivesTheSourceFileVanishing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gone.pdf");
    ASSERT_TRUE(writeFile(path, makeNumberedPdf(3)));
    auto document = PdfDocument::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(document);
    // The file is removed and a new one made under the same name, so the path now leads to bytes
    // that are no PDF, while the document has to save from the file it opened.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(writeFile(path, "overwritten by someone else"));

    document->page(0)->setRotation(270);
    ASSERT_TRUE(document->write(path));
    auto reopened = PdfDocument::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageCount(), 3);
    EXPECT_EQ(reopened->page(0)->rotation(), 270);
}

// The file is read as pages are asked for, so nothing is parsed before it goes away.
TEST(PdfDocument, AFileDeletedOrReplacedWhileOpenStillRendersSearchesAndSaves)
{
    const QByteArray original = makePdf({ { "first page" }, { "the marker is here" } });
    for (const bool replaced : { false, true }) {
        SCOPED_TRACE(replaced ? "replaced by rename" : "deleted");
        QTemporaryDir dir;
        const QString path = dir.filePath("shown.pdf");
        ASSERT_TRUE(writeFile(path, original));
        auto document = PdfDocument::open(QUrl::fromLocalFile(path));
        ASSERT_TRUE(document);
        if (replaced) {
            const QString other = dir.filePath("other.pdf");
            ASSERT_TRUE(writeFile(other, makeNumberedPdf(5)));
            // The system call replaces an existing file in one step, whereas QFile::rename refuses
            // when the target exists. After it the path leads to a valid PDF of five pages, which
            // must not be mixed up with the open one of two.
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }

        EXPECT_FALSE(document->page(1)->render(72, 72).isNull());
        const QList<PdfSelection> found = document->findString("MARKER");
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found[0].pageIndex(), 1);
        // Nothing has been changed in the document yet, so the bytes must be exactly those it was
        // opened from.
        EXPECT_EQ(document->dataRepresentation(), original);

        // With a rotation the saved bytes are no longer a plain copy, so this covers the case
        // where they have to be rewritten from the vanished file.
        document->page(1)->setRotation(90);
        const QString copy = dir.filePath("copy.pdf");
        PdfFailure failure = PdfFailure::of(PdfFailure::Kind::nothingWritten);
        ASSERT_TRUE(document->write(copy, &failure)) << "failure kind " << int(failure.kind);
        auto saved = PdfDocument::open(QUrl::fromLocalFile(copy));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->pageCount(), 2);
        EXPECT_EQ(saved->page(1)->rotation(), 90);
        EXPECT_EQ(saved->findString("marker").size(), 1);
    }
}

// Another program writing into the open file: whatever the pages show then, nothing crashes
// and nothing is saved from the changed bytes.
TEST(PdfDocument, AFileChangedInPlaceWhileOpenIsNotSavedFrom)
{
    const QByteArray original = makePhotoPdf(3);
    struct Case {
        const char* name;
        std::function<bool(QFile&)> change;
    };
    // The truncated file can be told by its size. The overwritten one keeps its size exactly, so
    // its modification time has to give it away, and it is moved on by five seconds for that.
    const QList<Case> cases {
        { "truncated", [&](QFile& file) { return file.resize(original.size() / 3); } },
        { "overwritten", [&](QFile& file) {
             QRandomGenerator random(7);
             QByteArray noise(original.size(), Qt::Uninitialized);
             for (char& byte : noise)
                 byte = char(random.bounded(256));
             // Past the file system clock's granularity, as any later write would be.
             return file.write(noise) == noise.size() && file.flush()
                 && file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(5),
                                     QFileDevice::FileModificationTime);
         } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("changing.pdf");
        ASSERT_TRUE(writeFile(path, original));
        auto document = PdfDocument::open(QUrl::fromLocalFile(path));
        ASSERT_TRUE(document);
        {
            // The inner scope closes the file before the document is used again, so that the
            // changes have left Qt's buffer.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(c.change(file));
        }

        // The results are not looked at, because pages from changed bytes may show anything. The
        // calls have to return without crashing.
        for (int i = 0; i < document->pageCount(); ++i)
            document->page(i)->render(36, 36);
        document->findString("anything");
        PdfFailure failure = PdfFailure::of(PdfFailure::Kind::nothingWritten);
        // An empty result goes together with a failure that names the cause, and write refuses for
        // the same file and leaves no copy behind.
        EXPECT_TRUE(document->dataRepresentation(&failure).isEmpty());
        EXPECT_EQ(failure.kind, PdfFailure::Kind::sourceChanged);
        const QString copy = dir.filePath("copy.pdf");
        EXPECT_FALSE(document->write(copy));
        EXPECT_FALSE(QFile::exists(copy));
    }
}

TEST(PdfDocument, FailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.pdf");
    const QByteArray old = "old bytes";
    ASSERT_TRUE(writeFile(path, old));
    auto document = openBytes(makeNumberedPdf(20));
    ASSERT_TRUE(document);

    // A file-size limit stands in for a full disk.
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that is the error checked below.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Lowers the soft limit to 512 bytes and leaves the hard one, so that the process may raise it
    // again. Twenty pages need far more than that.
    tight.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    PdfFailure error = PdfFailure::of(PdfFailure::Kind::nothingWritten);
    const bool written = document->write(path, &error);
    // The limit and the signal handler are put back before the first check on the result, since
    // the rest of the process needs to write files as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error.kind, PdfFailure::Kind::fileNotWritten);
    ASSERT_TRUE(error.platform);
    EXPECT_EQ(error.platform->posixError, EFBIG);
    EXPECT_FALSE(error.platform->reason.isEmpty());
    EXPECT_EQ(readFile(path), old);
    // The old file is the one entry left, hidden files included, so the failed attempt has cleaned
    // up after itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList { "keep.pdf" });

    // Folders missing on the way to the file are not created, and the write fails.
    EXPECT_FALSE(document->write(dir.filePath("no/such/folder/x.pdf")));
}
