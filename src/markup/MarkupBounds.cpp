// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupBounds.h"

#include "markup/MarkupTextLayout.h"

#include <algorithm>
#include <cmath>

namespace quillet {

// Computes the boxes that items occupy in image space. Text is measured through its layout and
// placed around its anchor, then enclosed in an upright box if the item is rotated; other kinds
// use the extent of their points. No value means that the item has no box, which callers must
// check before using the result.
std::optional<QRectF> MarkupBounds::unrotatedTextBounds(const MarkupItem& item)
{
    if (!isTextKind(item.kind) || item.points.isEmpty())
        return std::nullopt;
    // Font sizes under 8 are measured as 8, so tiny text keeps a usable box.
    const MarkupTextLayout layout(item, std::max(item.style.fontSize, 8.0));
    const QPointF anchor = item.points.first();
    const double w = layout.width();
    // The anchor is the left end, the centre or the right end of the line by alignment. With an
    // anchor at x = 100 and a width of 40, the box starts at 100, 80 or 60.
    double x = anchor.x();
    if (item.style.textAlignment == 2)
        x -= w;
    else if (item.style.textAlignment == 1)
        x -= w / 2;
    // The anchor's y is the baseline: the box reaches up by the ascent and down by the descent,
    // and neither side is under 1.
    return QRectF(x, anchor.y() - layout.ascent(), std::max(w, 1.0),
                  std::max(layout.ascent() + layout.descent(), 1.0));
}

std::optional<QRectF> MarkupBounds::textBounds(const MarkupItem& item)
{
    const std::optional<QRectF> bounds = unrotatedTextBounds(item);
    if (!bounds || std::abs(item.rotation) <= 1e-6)
        return bounds;
    // Bounds exist only when the item has a point, so first() is valid here.
    const QPointF anchor = item.points.first();
    const double c = std::cos(item.rotation);
    const double s = std::sin(item.rotation);
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const QPointF corner : {bounds->topLeft(), bounds->topRight(), bounds->bottomLeft(),
                                 bounds->bottomRight()}) {
        const QPointF d = corner - anchor;
        // Rotation is in radians. Corners at x 0 to 100 and y -15 to 5 from the anchor, turned by
        // pi/2, span x -5 to 15 and y 0 to 100.
        const QPointF turned = anchor + QPointF(c * d.x() - s * d.y(), s * d.x() + c * d.y());
        minX = std::min(minX, turned.x());
        minY = std::min(minY, turned.y());
        maxX = std::max(maxX, turned.x());
        maxY = std::max(maxY, turned.y());
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::optional<QRectF> MarkupBounds::markupBounds(const MarkupItem& item, double scale)
{
    if (isTextKind(item.kind))
        return textBounds(item);
    if (item.kind == MarkupItemKind::backgroundRemoval || item.points.isEmpty())
        return std::nullopt;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const QPointF& p : item.points) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    // Dividing by the zoom keeps the minimum constant on screen: 4 units at scale 0.5. The floor
    // of 0.01 caps it at 200 units and avoids a division by zero.
    const double least = 2 / std::max(scale, 0.01);
    const double w = std::max(maxX - minX, least);
    const double h = std::max(maxY - minY, least);
    // A box raised to the least size grows about the points' centre.
    return QRectF((minX + maxX - w) / 2, (minY + maxY - h) / 2, w, h);
}

} // namespace quillet
