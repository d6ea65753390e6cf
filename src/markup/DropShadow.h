// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drop shadow of drawn markup: the coverage of what was painted, tinted and blurred.
// The blur is the raster effects' own; a failure there leaves the shadow sharp rather than missing.
// Safe on any thread.

#include <QImage>

namespace quillet {

class DropShadow {
public:
    // `coverage` is a premultiplied ARGB image of the painted item; returns a same-sized image
    // holding `color` wherever it was painted (scaled by its alpha), blurred with `blurRadius`
    // pixels. The caller leaves room for the blur around the item.
    static QImage fromCoverage(const QImage& coverage, const QColor& color, double blurRadius);
};

} // namespace quillet
