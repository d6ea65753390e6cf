// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "pdf/PdfPage.h"
#include "support/ShownPdfModel.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Turns a PDF through the model and compares the rotation of its pages in memory with the rotation
// stored in its serialized bytes. The helper reads the angles in page order, so one list
// comparison covers the whole document.
QList<int> rotations(const PdfDocument& document)
{
    QList<int> result;
    for (int i = 0; i < document.pageCount(); ++i)
        result.append(document.page(i)->rotation());
    return result;
}

} // namespace

TEST(DocumentModelPDFRotation, TurnsEveryPageAndStaysEditedAfterFourTurns)
{
    ShownPdfModel shown(withStoredRotation(makeNumberedPdf(3), {0, 90, 270}));
    DocumentModel& model = shown.model;
    const std::shared_ptr<PdfDocument> document = model.pdfDocument(shown.url);

    model.rotate();
    // A quarter turn is added to each page's own angle and wraps at 360, so 270 becomes 0.
    EXPECT_EQ(rotations(*document), (QList<int>{90, 180, 0}));
    EXPECT_TRUE(model.isCurrentDocumentEdited());
    EXPECT_GT(shown.view.pageRect(0).width(), shown.view.pageRect(0).height());

    model.rotate();
    model.rotate();
    model.rotate();
    EXPECT_EQ(rotations(*document), (QList<int>{0, 90, 270}));
    EXPECT_TRUE(model.isCurrentDocumentEdited());
    // The turns live in the window's document, which outlives the view.
    EXPECT_EQ(model.pdfDocument(shown.url), document);
    // The serialized bytes must carry the same angles as the open document.
    EXPECT_EQ(storedRotations(document->dataRepresentation()), (QList<int>{0, 90, 270}));
}
