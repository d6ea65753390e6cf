// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints markup items on any QPainter: the canvas passes its view mapping, saving passes the
// pixel mapping of the bitmap, so a saved file shows the very shapes the screen showed.
// `transform` maps image space to the painter's coordinates; `styleScale` multiplies every style
// length (line width, dashes, shadow, arrow heads, font size). Brush (mosaic, blur) and instant
// alpha items are raster effects and are not painted here. Any thread, one painter at a time.

#include "markup/MarkupItem.h"

#include <QList>
#include <QPainter>
#include <QRectF>
#include <QTransform>

namespace quillet {

class MarkupPainter {
public:
    // Items whose painted extent misses `visibleArea` (painter coordinates) are skipped;
    // an empty area paints every item.
    static void drawMarkup(QPainter& painter, const QList<MarkupItem>& items,
                           const QTransform& transform, double styleScale,
                           const QRectF& visibleArea = {});
    static void drawItem(QPainter& painter, const MarkupItem& item, const QTransform& transform,
                         double styleScale);
    // The area the item may paint, in painter coordinates, shadow included; empty when it paints
    // nothing.
    static QRectF paintedExtent(const MarkupItem& item, const QTransform& transform,
                                double styleScale);
};

} // namespace quillet
