// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the window's selected file is on screen: an image with its pixels on the canvas, a
// PDF with its document in the page view (true with nothing selected).

#include "markup/ImageCanvas.h"
#include "model/DocumentModel.h"
#include "pdf/PdfPageView.h"

namespace quillet::test {

inline bool selectedFileIsShown(const DocumentModel& model)
{
    const std::optional<OpenFile> selected = model.selectedFile();
    if (!selected)
        return true;
    if (selected->kind == DocKind::image)
        return model.imageCanvas() && !model.imageCanvas()->image().isNull();
    return model.pdfPageView() && model.pdfPageView()->document() != nullptr;
}

} // namespace quillet::test
