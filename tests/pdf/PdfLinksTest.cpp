// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfDocument.h"
#include "pdf/PdfLink.h"
#include "support/PdfFixtures.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

using Kind = FixtureLink::Kind;

// Builds a link on the first page, 200 by 20, with its top at 100 + 40 * row, so a checked area
// tells which row a link came from. With targetTop left at -1, a page link names a page but no
// place on it.
FixtureLink link(Kind kind, int row, int targetPage = 0, double targetTop = -1, const char* uri = "")
{
    return {0, QRectF(50, 100 + 40 * row, 200, 20), kind, targetPage, targetTop, QString::fromLatin1(uri)};
}

// The first page carries one link of each kind, a row apart.
QList<FixtureLink> everyKindOfLink()
{
    // Of these nine, rows 5, 6 and 7 (script action, launch, other file) are dropped when the
    // document is read. Six remain, and the link of row 8 moves up to index 5. Changing the order
    // here shifts the indexes and areas the first test expects.
    return {
        link(Kind::page, 0, 2, 300),
        link(Kind::namedDestination, 1, 1),
        link(Kind::uri, 2, 0, -1, "https://example.org/a?b=c"),
        link(Kind::uri, 3, 0, -1, "javascript:alert(1)"),
        link(Kind::uri, 4, 0, -1, "file:///private/notes.txt"),
        link(Kind::javascriptAction, 5),
        link(Kind::launchAction, 6, 0, -1, "setup.exe"),
        link(Kind::otherFile, 7, 0, -1, "other.pdf"),
        link(Kind::page, 8, 1),
    };
}

// Allows half a unit on each edge, so a top of 260.4 passes for 260 and 260.6 does not. These are
// EXPECT checks, so one call reports every edge that is off, labelled with what.
void expectNear(const QRectF& actual, const QRectF& expected, const char* what)
{
    EXPECT_NEAR(actual.left(), expected.left(), 0.5) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 0.5) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.5) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.5) << what;
}

} // namespace

TEST(PdfLinks, OnlyLinksIntoTheDocumentOrToAnAddressAreKeptInUnrotatedPageSpace)
{
    const QByteArray plain = withLinks(makeNumberedPdf(3), everyKindOfLink());
    // The file's own turn of the page changes nothing in page space.
    for (const int rotation : {0, 90}) {
        // One stored rotation for each of the three pages. The expected numbers below are the same
        // on both passes, which is what shows that areas and destinations ignore the turn.
        const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(withStoredRotation(plain, {rotation, rotation, rotation}));
        ASSERT_TRUE(document);
        const QList<PdfLink> links = document->links(0);
        // Has to stop the test on a mismatch, since the lines below index up to links[5].
        ASSERT_EQ(links.size(), 6) << rotation;
        expectNear(links[0].area, QRectF(50, 100, 200, 20), "page link");
        ASSERT_TRUE(links[0].destination);
        EXPECT_EQ(links[0].destination->pageIndex, 2);
        ASSERT_TRUE(links[0].destination->top);
        EXPECT_NEAR(*links[0].destination->top, 300, 0.5) << rotation;
        EXPECT_FALSE(links[0].destination->left);

        ASSERT_TRUE(links[1].destination) << "a named destination is looked up";
        EXPECT_EQ(links[1].destination->pageIndex, 1);
        EXPECT_EQ(links[2].uri, QStringLiteral("https://example.org/a?b=c"));
        EXPECT_FALSE(links[2].destination);
        // Script and file addresses are kept as plain text in the list. Whether an address may be
        // opened is decided separately, by openableLinkURL.
        EXPECT_EQ(links[3].uri, QStringLiteral("javascript:alert(1)"));
        EXPECT_EQ(links[4].uri, QStringLiteral("file:///private/notes.txt"));
        // Row 4 puts the top at 100 + 4 * 40 = 260.
        expectNear(links[4].area, QRectF(50, 260, 200, 20), "file link");
        // Scripts, launches and links into other files are not there at all; a fitted page has no place.
        ASSERT_TRUE(links[5].destination);
        EXPECT_EQ(links[5].destination->pageIndex, 1);
        EXPECT_FALSE(links[5].destination->top);
        // 420 is 100 + 8 * 40, so this is the link of row 8. Had the script action of row 5 been
        // kept instead, its top would be 300.
        expectNear(links[5].area, QRectF(50, 420, 200, 20), "fitted page link");
    }
    EXPECT_TRUE(PdfDocument::fromData(makeNumberedPdf(1))->links(0).isEmpty());
}

TEST(PdfLinks, OnlyWebAndMailAddressesMayBeOpened)
{
    struct Case {
        const char* uri;
        bool openable;
    };
    // Besides the allowed schemes, the cases fix the edges: an upper-case scheme and surrounding
    // spaces are accepted, while a bare path, an empty string, or a scheme with nothing after it
    // is refused.
    for (const Case c : {Case{"http://example.org", true}, Case{"HTTPS://example.org/x", true},
                         Case{"mailto:someone@example.org", true}, Case{" https://example.org ", true},
                         Case{"javascript:alert(1)", false}, Case{"file:///private/notes.txt", false},
                         Case{"/private/notes.txt", false}, Case{"ftp://example.org", false}, Case{"http://", false},
                         Case{"mailto:", false}, Case{"vbscript:x", false}, Case{"", false}}) {
        // Only whether an address comes back is checked, not its normalised form.
        EXPECT_EQ(openableLinkURL(QString::fromLatin1(c.uri)).has_value(), c.openable) << c.uri;
    }
}

TEST(PdfLinks, TheOutlineKeepsItsLevelsAndWhereEachEntryLeads)
{
    // Each entry is a title, a zero-based page index and its children. The first has two children
    // and the second none, so a flattened outline would fail the size checks below.
    const QByteArray pdf = withOutline(makeNumberedPdf(4), {
        {QStringLiteral("第一章"), 0, {{QStringLiteral("1.1 Start"), 1, {}}, {QStringLiteral("1.2 More"), 2, {}}}},
        {QStringLiteral("Chapter 2"), 3, {}},
    });
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(pdf);
    ASSERT_TRUE(document);
    const QList<PdfOutlineItem>& outline = document->outline();
    ASSERT_EQ(outline.size(), 2);
    EXPECT_EQ(outline[0].title, QStringLiteral("第一章"));
    ASSERT_EQ(outline[0].children.size(), 2);
    EXPECT_EQ(outline[0].children[1].title, QStringLiteral("1.2 More"));
    ASSERT_TRUE(outline[0].children[1].destination);
    EXPECT_EQ(outline[0].children[1].destination->pageIndex, 2);
    EXPECT_EQ(outline[1].title, QStringLiteral("Chapter 2"));
    EXPECT_EQ(outline[1].destination->pageIndex, 3);
    EXPECT_TRUE(outline[1].children.isEmpty());
    EXPECT_TRUE(PdfDocument::fromData(makeNumberedPdf(1))->outline().isEmpty());
}

TEST(PdfLinks, PagesAreFoundByTheirLabels)
{
    // Each range gives its first page index, a numbering style and a prefix, and runs until the
    // next one starts. The five pages are therefore labelled i, ii, 1, 2 and 封底, the last being a
    // prefix without a number.
    const std::shared_ptr<PdfDocument> labelled = PdfDocument::fromData(
        withPageLabels(makeNumberedPdf(5), {{0, "r", {}}, {2, "D", {}}, {4, {}, QStringLiteral("封底")}}));
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->pageLabel(1), QStringLiteral("ii"));
    EXPECT_EQ(labelled->pageLabel(2), QStringLiteral("1"));
    EXPECT_EQ(labelled->pageIndexForLabel(QStringLiteral("ii")), 1);
    // A label wins over the page's position: "2" is the second page of the decimal range, at index
    // 3, and not the second page of the file.
    EXPECT_EQ(labelled->pageIndexForLabel(QStringLiteral("2")), 3);
    EXPECT_EQ(labelled->pageIndexForLabel(QStringLiteral("封底")), 4);
    // A well-formed roman numeral is still not found, because the roman range ends at ii.
    EXPECT_EQ(labelled->pageIndexForLabel(QStringLiteral("ix")), -1);
    // Without labels the page numbers stand for them.
    const std::shared_ptr<PdfDocument> plain = PdfDocument::fromData(makeNumberedPdf(3));
    EXPECT_EQ(plain->pageLabel(2), QStringLiteral("3"));
    // With no labels the same text "2" is the plain page number, so it gives index 1 here instead
    // of 3.
    EXPECT_EQ(plain->pageIndexForLabel(QStringLiteral("2")), 1);
}
