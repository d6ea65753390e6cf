/*
 * Binds a thumbnail strip to the model's live page view; a missing model or a view of another type
 * counts as null.
 */
#include "pdf/view/PDFThumbnailSidebar.h"

#include "model/DocumentModel.h"
#include "pdf/view/PdfView.h"

namespace quillet {

PDFThumbnailSidebar::PDFThumbnailSidebar(DocumentModel* document, QWidget* parent)
    : PdfThumbnailStrip(parent)
    , m_document(document)
{
    updateFromModel();
}

void PDFThumbnailSidebar::updateFromModel()
{
    PdfView* live = m_document ? qobject_cast<PdfView*>(m_document->pdfView.data()) : nullptr;
    if (pdfView() != live)
        setPdfView(live);
}

} // namespace quillet
