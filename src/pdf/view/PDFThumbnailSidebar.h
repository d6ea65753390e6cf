#pragma once
// The page-thumbnail strip in the sidebar place of a window holding a single PDF, bound to the
// window's live page view (the model's pdfView). Updated on every refresh of the window
// content. Main thread.

#include "pdf/view/PdfThumbnailStrip.h"
#include "pdf/view/PdfView.h"

#include <QPointer>

namespace quillet {

class DocumentModel;

class PDFThumbnailSidebar : public PdfThumbnailStrip {
    Q_OBJECT

public:
    explicit PDFThumbnailSidebar(DocumentModel* document, QWidget* parent = nullptr);

    // Rebinds the strip when the model's page view is another one.
    void updateFromModel();

private:
    QPointer<DocumentModel> m_document;
};

} // namespace quillet
