// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a PDF's view stood: the page, the centre of the visible area in page space, the zoom.

#include <QPointF>

namespace quillet {

struct PDFViewState {
    int pageIndex = 0;
    QPointF pagePoint;
    double scaleFactor = 1;
};

} // namespace quillet
