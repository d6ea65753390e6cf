// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page-thumbnail strip in the sidebar place of a window holding a single PDF. Its owner,
// the window content, hands it the live page view on every refresh. Main thread.

#include "viewers/pdf/PdfThumbnailStrip.h"
#include "viewers/pdf/PdfView.h"

namespace quillet {

class PDFThumbnailSidebar : public PdfThumbnailStrip {
    Q_OBJECT

public:
    explicit PDFThumbnailSidebar(QWidget* parent = nullptr);

    using QWidget::update;
    // Binds the strip to `pageView` (none shows nothing) unless it already is.
    void update(PdfView* pageView);
};

} // namespace quillet
