// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PDFThumbnailSidebar.h"

namespace quillet {

// Forwards construction and the page view to PdfThumbnailStrip, adding no state of its own.
PDFThumbnailSidebar::PDFThumbnailSidebar(QWidget* parent)
    : PdfThumbnailStrip(parent)
{
}

void PDFThumbnailSidebar::update(PdfView* pageView)
{
    setPdfView(pageView);
}

} // namespace quillet
