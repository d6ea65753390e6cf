// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "pdf/PdfPage.h"
#include "support/ShownPdfModel.h"

#include <gtest/gtest.h>
#include <optional>

using namespace quillet;
using namespace quillet::test;

namespace quillet {
// Searches a small PDF through the model and checks the returned status together with the
// highlights and current selection in the view. A search either answers at once or returns a
// pending status and reports later through pdfSearchFinished, in which case the tests turn the
// event loop and drain the thread pools before judging the outcome. This printer sits in the
// status type's own namespace, where GoogleTest finds it by argument-dependent lookup, so a
// failure reads like 2/5.
void PrintTo(const PDFSearchStatus& status, std::ostream* os)
{
    *os << status.current << '/' << status.total;
}
} // namespace quillet

namespace {

// "pdf" five times over three pages, in mixed case.
QByteArray fiveMatchPdf()
{
    // The pages hold one, two and two matches, so matches 0 to 4 lie on pages 0, 1, 1, 2 and 2.
    return makePdf({{"A pdf file", "nothing here"}, {"PDF and Pdf"}, {"no match", "pdf twice: pDf"}});
}

// Leaves the pending member at its default, so comparing with this also requires a finished
// search.
PDFSearchStatus status(int current, int total)
{
    return {current, total};
}

} // namespace

TEST(DocumentModelPDFSearch, StepsThroughMatchesAndWrapsBothWays)
{
    ShownPdfModel shown(fiveMatchPdf());
    DocumentModel& model = shown.model;

    // The status counts from one, while the list of highlights counts from zero: 1 of 5 is
    // matches[0].
    EXPECT_EQ(model.search("PDF"), status(1, 5));
    EXPECT_EQ(shown.view.highlightedSelections().size(), 5);
    const QList<PdfSelection> matches = shown.view.highlightedSelections();
    EXPECT_EQ(shown.view.currentSelection(), matches[0]);
    EXPECT_EQ(matches[0].pageIndex(), 0);
    EXPECT_EQ(matches[4].pageIndex(), 2);

    EXPECT_EQ(model.moveToPDFSearchResult(1), status(2, 5));
    EXPECT_EQ(shown.view.currentSelection(), matches[1]);
    // From 2, three steps reach the last match, and one more wraps to the first.
    EXPECT_EQ(model.moveToPDFSearchResult(3), status(5, 5));
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(1, 5));
    EXPECT_EQ(model.moveToPDFSearchResult(-1), status(5, 5));
    EXPECT_EQ(shown.view.currentSelection(), matches[4]);
    // Offsets larger than the list wrap as well.
    EXPECT_EQ(model.moveToPDFSearchResult(-11), status(4, 5));
}

TEST(DocumentModelPDFSearch, ASearchWaitingForTheTextFinishesWithTheLatestQueryOnly)
{
    ShownPdfModel shown(fiveMatchPdf());
    DocumentModel& model = shown.model;
    // With no pages allowed at once, a first search can't finish within the call and has to wait
    // for the text.
    model.setPDFSearchPagesAtOnce(0);
    QList<std::pair<QString, PDFSearchStatus>> finished;
    QObject::connect(&model, &DocumentModel::pdfSearchFinished,
                     [&](const QString& query, PDFSearchStatus status) { finished.append({query, status}); });

    EXPECT_EQ(model.search("zebra"), (PDFSearchStatus{0, 0, true}));
    EXPECT_EQ(model.search(" PDF "), (PDFSearchStatus{0, 0, true}));
    EXPECT_TRUE(shown.view.highlightedSelections().isEmpty());
    // While the search is pending there are no matches to step through, so moving reports 0 of 0.
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(0, 0));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    // Draining the pools gives a late result for the replaced query the chance to arrive, so the
    // count of one below is meaningful.
    PdfRenderBudget::threads().waitForDone();
    finishPoolWork();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0].first, QStringLiteral("PDF"));
    EXPECT_EQ(finished[0].second, status(1, 5));
    EXPECT_EQ(shown.view.highlightedSelections().size(), 5);
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(2, 5));

    // Once the texts are in, a search answers at once.
    EXPECT_EQ(model.search("pdf twice"), status(1, 1));

    // A search cleared before the texts are in announces nothing.
    ShownPdfModel other(fiveMatchPdf());
    other.model.setPDFSearchPagesAtOnce(0);
    bool announced = false;
    QObject::connect(&other.model, &DocumentModel::pdfSearchFinished, [&] { announced = true; });
    EXPECT_TRUE(other.model.search("pdf").pending);
    // The empty query answers at once and drops the pending search.
    EXPECT_EQ(other.model.search(""), status(0, 0));
    PdfRenderBudget::threads().waitForDone();
    finishPoolWork();
    EXPECT_FALSE(announced);
}

// Matched on the pool in unrotated page space, the matches are placed on the pages as they are
// turned when the search finishes, as a search of the extracted texts places them.
TEST(DocumentModelPDFSearch, AFirstSearchMatchedInTheBackgroundPlacesItsMatchesOnTurnedPages)
{
    ShownPdfModel shown(fiveMatchPdf());
    DocumentModel& model = shown.model;
    model.setPDFSearchPagesAtOnce(0);
    std::optional<PDFSearchStatus> finished;
    QObject::connect(&model, &DocumentModel::pdfSearchFinished,
                     [&](const QString&, PDFSearchStatus status) { finished = status; });

    model.rotate();
    EXPECT_TRUE(model.search("pdf").pending);
    // This second turn comes while the search is pending, so the matches must be placed for 180
    // degrees, not for the 90 at which it was started.
    model.rotate();
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, status(1, 5));
    // A direct search of the turned document gives the reference positions.
    const QList<PdfSelection> placed = shown.view.document()->findString("pdf");
    ASSERT_EQ(placed.size(), 5);
    EXPECT_EQ(shown.view.document()->page(0)->rotation(), 180);
    EXPECT_EQ(shown.view.highlightedSelections(), placed);
    EXPECT_EQ(shown.view.currentSelection(), placed[0]);
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(2, 5));
}

TEST(DocumentModelPDFSearch, BlankQueryClearsMatchesAndHighlights)
{
    ShownPdfModel shown(fiveMatchPdf());
    DocumentModel& model = shown.model;
    ASSERT_EQ(model.search("pdf"), status(1, 5));

    // The ideographic space U+3000 counts as blank, just like the ASCII white space around it.
    EXPECT_EQ(model.search(QStringLiteral(" \t\n\u3000 ")), status(0, 0));
    EXPECT_TRUE(shown.view.highlightedSelections().isEmpty());
    EXPECT_FALSE(shown.view.currentSelection());
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(0, 0));
}

TEST(DocumentModelPDFSearch, QueryIsTrimmedAndAMissClearsTheFocus)
{
    ShownPdfModel shown(fiveMatchPdf());
    DocumentModel& model = shown.model;
    // Only the ends are trimmed. The inner space stays, so this matches once, within "PDF and
    // Pdf".
    EXPECT_EQ(model.search("  and pdf \n"), status(1, 1));

    EXPECT_EQ(model.search("zebra"), status(0, 0));
    EXPECT_TRUE(shown.view.highlightedSelections().isEmpty());
    // The earlier hit must not stay selected once a new query finds nothing.
    EXPECT_FALSE(shown.view.currentSelection());
    EXPECT_EQ(model.moveToPDFSearchResult(1), status(0, 0));
}

TEST(DocumentModelPDFSearch, FindsNothingWithoutASelectedPdfAndItsView)
{
    {
        ShownPdfModel shown(fiveMatchPdf());
        // The PDF is still selected here, but the model has no view in which to show matches.
        shown.model.attachPdfPageView(nullptr);
        EXPECT_EQ(shown.model.search("pdf"), status(0, 0));
    }
    {
        ShownPdfModel shown(fiveMatchPdf());
        // The view stays attached but no longer shows a document.
        shown.view.setDocument(nullptr);
        EXPECT_EQ(shown.model.search("pdf"), status(0, 0));
    }
    {
        ShownPdfModel shown(fiveMatchPdf());
        // The view still holds the PDF, but the selection has moved to another file.
        shown.model.open({QUrl::fromLocalFile(shown.path("photo.png"))});
        EXPECT_EQ(shown.model.search("pdf"), status(0, 0));
        EXPECT_EQ(shown.model.moveToPDFSearchResult(1), status(0, 0));
    }
}
