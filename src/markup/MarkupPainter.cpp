// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupPainter.h"

#include "markup/DropShadow.h"
#include "markup/MarkupTextLayout.h"

#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {
// Paints vector items in list order, each within its own saved painter state, the shadow before
// the shape. paintShape is the common core: paintShadow runs it again on an off-screen image, so
// the shadow comes from the same drawing as the item. paintedExtent predicts what both put down
// and serves for culling as well as for sizing the shadow image. A change to a stroke width, arrow
// head, text size floor or shadow length in the painting code therefore needs the same change
// there, or items get cut off or skipped.
bool paintsNothing(const MarkupItem& item)
{
    return item.points.isEmpty() || item.kind == MarkupItemKind::backgroundRemoval
        || isPrivacyKind(item.kind);
}

QPen strokePen(const MarkupStyle& style, double k)
{
    // The floor of 1 keeps thin strokes visible at small scales, and the dashes are divided by
    // this floored width. With k = 2 and a line width of 3, the width is 6 and the pattern 16/6
    // and 10/6, which Qt turns back into 16 on, 10 off.
    const double width = std::max(k * style.lineWidth, 1.0);
    QPen pen(style.effectiveStrokeColor(), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Qt measures dash patterns in pen widths; the lengths here are absolute.
    if (style.dashStyle == MarkupDashStyle::dashed)
        pen.setDashPattern({8 * k / width, 5 * k / width});
    else if (style.dashStyle == MarkupDashStyle::dotted)
        pen.setDashPattern({k / width, 4 * k / width});
    pen.setDashOffset(0);
    return pen;
}

QPainterPath arrowHead(QPointF tip, QPointF from, double length)
{
    // phi points along the shaft towards the tip, and each barb runs back from the tip at 30
    // degrees to it. If both points coincide, atan2 gives 0 and the head points right.
    const double phi = std::atan2(tip.y() - from.y(), tip.x() - from.x());
    constexpr double barb = std::numbers::pi / 6;
    QPainterPath path;
    path.moveTo(tip - length * QPointF(std::cos(phi - barb), std::sin(phi - barb)));
    path.lineTo(tip);
    path.lineTo(tip - length * QPointF(std::cos(phi + barb), std::sin(phi + barb)));
    return path;
}

double textAlignmentOffset(int alignment, double width)
{
    if (alignment == 2)
        return -width;
    if (alignment == 1)
        return -width / 2;
    return 0;
}

// Paints a text item's line in coordinates where the anchor is the origin and the baseline runs
// along x before turning.
void paintTextLine(QPainter& painter, const MarkupItem& item, double size)
{
    const MarkupTextLayout layout(item, size);
    const QColor color = item.style.effectiveStrokeColor();
    painter.translate(textAlignmentOffset(item.style.textAlignment, layout.width()), 0);
    if (item.style.isUnderlined && layout.width() > 0)
        painter.fillRect(QRectF(0, layout.underlinePosition() - layout.underlineThickness() / 2,
                                layout.width(), layout.underlineThickness()),
                         color);
    // The underline's metrics are already at the final size, so it has to be filled before this
    // scale; the outline is still at the reference size. The translation and scale stay on the
    // painter, and the caller restores them.
    painter.scale(layout.referenceScale(), layout.referenceScale());
    painter.fillPath(layout.referenceOutline(), color);
}

// The line's box, ascent to descent, with the same origin.
QRectF textLineBox(const MarkupItem& item, double size)
{
    const MarkupTextLayout layout(item, size);
    // An underline may reach below the descent: with a descent of 5, a position of 6 and a
    // thickness of 1, the box ends 7 below the baseline.
    const double underline = item.style.isUnderlined
        ? layout.underlinePosition() + layout.underlineThickness()
        : 0;
    return QRectF(textAlignmentOffset(item.style.textAlignment, layout.width()), -layout.ascent(),
                  layout.width(), layout.ascent() + std::max(layout.descent(), underline));
}

QTransform textPlacement(const MarkupItem& item, const QTransform& transform)
{
    // Only the anchor goes through `transform`: the text's size comes from the font size and its
    // turn from item.rotation. The rotation acts before the translation, so the line turns about
    // its anchor.
    const QPointF anchor = transform.map(item.points.first());
    QTransform placement;
    placement.translate(anchor.x(), anchor.y());
    placement.rotateRadians(item.rotation);
    return placement;
}

void paintShape(QPainter& painter, const MarkupItem& item, const QTransform& transform, double k)
{
    const MarkupStyle& style = item.style;
    QList<QPointF> pts;
    pts.reserve(item.points.size());
    // Mapping the points rather than the painter leaves pen width and dashes to k alone, so
    // `transform` does not scale them a second time.
    for (const QPointF& p : item.points)
        pts.append(transform.map(p));

    switch (item.kind) {
    case MarkupItemKind::sketch:
    case MarkupItemKind::draw:
    case MarkupItemKind::signature: {
        if (pts.size() < 2)
            return;
        painter.setPen(strokePen(style, k));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(pts.constData(), int(pts.size()));
        return;
    }
    case MarkupItemKind::line:
    case MarkupItemKind::arrow: {
        if (pts.size() < 2)
            return;
        painter.setPen(strokePen(style, k));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(pts[0], pts[1]);
        // An arrow has a head at its second point whatever the style says; a line needs
        // arrowAtEnd.
        if (item.kind == MarkupItemKind::arrow || style.arrowAtEnd)
            painter.drawPath(arrowHead(pts[1], pts[0], style.arrowHeadLength * k));
        if (style.arrowAtStart)
            painter.drawPath(arrowHead(pts[0], pts[1], style.arrowHeadLength * k));
        return;
    }
    case MarkupItemKind::rectangle:
    case MarkupItemKind::ellipse: {
        if (pts.size() < 2)
            return;
        const QRectF r = QRectF(pts[0], pts[1]).normalized();
        painter.setPen(strokePen(style, k));
        painter.setBrush(style.hasFill() ? QBrush(style.effectiveFillColor()) : QBrush(Qt::NoBrush));
        if (item.kind == MarkupItemKind::rectangle)
            painter.drawRect(r);
        else
            painter.drawEllipse(r);
        return;
    }
    case MarkupItemKind::text:
    case MarkupItemKind::note: {
        painter.save();
        // Passing true combines the placement with the painter's own transform instead of
        // replacing it.
        painter.setTransform(textPlacement(item, transform), true);
        paintTextLine(painter, item, std::max(k * style.fontSize, 8.0));
        painter.restore();
        return;
    }
    case MarkupItemKind::backgroundRemoval:
    case MarkupItemKind::mosaic:
    case MarkupItemKind::blur:
        return;
    }
}

// The item's coverage rendered off-screen in output coordinates, tinted, blurred and drawn
// 1.5k right and down, so the shadow's offset does not turn with the content.
void paintShadow(QPainter& painter, const MarkupItem& item, const QTransform& transform, double k)
{
    const double blur = 2.5 * k;
    // The extent already includes the shadow's margin, which gives the blur room to spread inside
    // the image.
    const QRectF extent = MarkupPainter::paintedExtent(item, transform, k);
    if (extent.isEmpty())
        return;
    QRectF area = painter.worldTransform().mapRect(extent);
    // Only what can reach the device is worth rendering.
    if (const QPaintDevice* device = painter.device()) {
        // Content just outside the device can still blur into it, so a rim is kept: k = 2 gives a
        // blur of 5 and a margin of 17.
        const double margin = 3 * blur + 2;
        area &= QRectF(-margin, -margin, device->width() + 2 * margin,
                       device->height() + 2 * margin);
    }
    area = area.toAlignedRect();
    if (area.isEmpty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The image is sized in physical pixels: at a ratio of 2, an area of 100 by 50 takes 200 by
    // 100. Painting still uses the area's units, but the blur below is multiplied by the ratio.
    QImage coverage((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    // An image that could not be allocated costs only the shadow; drawItem goes on to paint the
    // shape.
    if (coverage.isNull())
        return;
    coverage.setDevicePixelRatio(dpr);
    coverage.fill(Qt::transparent);
    {
        // The block ends this painter before the image is read.
        QPainter off(&coverage);
        off.setRenderHints(painter.renderHints());
        // The world transform acts first, then the shift to the image's origin: with the area at
        // (40, 30), output point (45, 32) lands on (5, 2).
        off.setTransform(painter.worldTransform() * QTransform::fromTranslate(-area.x(), -area.y()));
        paintShape(off, item, transform, k);
    }
    const QImage shadow = DropShadow::fromCoverage(coverage, QColor(0, 0, 0, 85), blur * dpr);
    painter.save();
    // The area already includes the world transform, which must not be applied twice.
    painter.resetTransform();
    painter.drawImage(area.topLeft() + QPointF(1.5 * k, 1.5 * k), shadow);
    painter.restore();
}
} // namespace

QRectF MarkupPainter::paintedExtent(const MarkupItem& item, const QTransform& transform, double k)
{
    if (paintsNothing(item))
        return {};
    const MarkupStyle& style = item.style;
    QRectF box;
    double margin = 0;
    if (isTextKind(item.kind)) {
        // Italic and wide glyphs may overhang the typographic box a little.
        const QRectF line = textLineBox(item, std::max(k * style.fontSize, 8.0));
        box = textPlacement(item, transform).mapRect(line);
        margin = 1 + line.height() * 0.25;
    } else {
        // Kinds drawn from two points ignore further ones, so those must not enlarge the box.
        const qsizetype used = item.kind == MarkupItemKind::sketch || item.kind == MarkupItemKind::draw
                || item.kind == MarkupItemKind::signature
            ? item.points.size()
            : std::min<qsizetype>(item.points.size(), 2);
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (qsizetype i = 0; i < used; ++i) {
            const QPointF p = transform.map(item.points[i]);
            minX = std::min(minX, p.x());
            minY = std::min(minY, p.y());
            maxX = std::max(maxX, p.x());
            maxY = std::max(maxY, p.y());
        }
        box = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
        // Half the stroke lies outside the path. The margin is at least 1.5, so even a level line
        // gets a box with an area, which the intersection test in drawMarkup needs.
        margin = std::max(k * style.lineWidth, 1.0) / 2 + 1;
        if (item.kind == MarkupItemKind::line || item.kind == MarkupItemKind::arrow)
            margin += style.arrowHeadLength * k;
    }
    // Offset plus three blurs, with the constants of paintShadow: k = 2 adds 3 + 15 = 18.
    if (style.hasShadow)
        margin += 1.5 * k + 3 * 2.5 * k;
    return box.adjusted(-margin, -margin, margin, margin);
}

void MarkupPainter::drawItem(QPainter& painter, const MarkupItem& item, const QTransform& transform,
                             double k)
{
    if (paintsNothing(item))
        return;
    painter.save();
    if (item.style.hasShadow)
        paintShadow(painter, item, transform, k);
    paintShape(painter, item, transform, k);
    painter.restore();
}

void MarkupPainter::drawMarkup(QPainter& painter, const QList<MarkupItem>& items,
                               const QTransform& transform, double k, const QRectF& visibleArea)
{
    const bool cull = !visibleArea.isEmpty();
    // List order is stacking order: later items cover earlier ones.
    for (const MarkupItem& item : items) {
        if (paintsNothing(item))
            continue;
        if (cull && !paintedExtent(item, transform, k).intersects(visibleArea))
            continue;
        drawItem(painter, item, transform, k);
    }
}

} // namespace quillet
