// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupHitTesting.h"

#include "markup/MarkupBounds.h"

#include <QLineF>
#include <algorithm>
#include <cmath>

namespace quillet {

namespace {
// Decides whether an image point touches an item, with a test suited to its kind: distance to
// segments for strokes, the filled area or a band along the outline for rectangles and ellipses, a
// box for text. Tolerances and handle sizes are divided by the canvas scale, floored at 0.01 so
// that a zero scale cannot divide by zero. Brush strokes go by their own size in image units
// instead.
double length(QPointF v) { return std::hypot(v.x(), v.y()); }

bool anySegmentWithin(const QList<QPointF>& points, QPointF p, double limit)
{
    for (qsizetype i = 1; i < points.size(); ++i)
        if (MarkupHitTesting::distance(p, points[i - 1], points[i]) <= limit)
            return true;
    return false;
}
} // namespace

double MarkupHitTesting::tolerance(const MarkupItem& item, double scale)
{
    const double s = std::max(scale, 0.01);
    // At scale 1 a width of 3 gives max(6.5, 7) = 7, a width of 10 gives 10.
    return std::max(5 / s + item.style.lineWidth / 2, 7 / s);
}

double MarkupHitTesting::distance(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double l = QPointF::dotProduct(d, d);
    // l is the squared length; a segment under 0.001 long is measured as a point, as the division
    // below needs a real length.
    if (l <= 1e-6)
        return length(p - a);
    // Clamping makes a point beyond an end measure to that end: from (13, 4) to the segment (0,
    // 0)–(10, 0), t drops from 1.3 to 1 and the distance is 5.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / l, 0.0, 1.0);
    return length(p - (a + t * d));
}

bool MarkupHitTesting::markupItem(const MarkupItem& item, QPointF p, double scale)
{
    const double s = std::max(scale, 0.01);
    const double tol = tolerance(item, scale);
    const QList<QPointF>& pts = item.points;
    switch (item.kind) {
    case MarkupItemKind::line:
    case MarkupItemKind::arrow:
        return pts.size() >= 2 && distance(p, pts[0], pts[1]) <= tol;
    case MarkupItemKind::rectangle: {
        if (pts.size() < 2)
            return false;
        const QRectF r = item.spannedRect();
        auto inside = [p](const QRectF& rect) {
            return p.x() >= rect.left() && p.x() <= rect.right() && p.y() >= rect.top()
                && p.y() <= rect.bottom();
        };
        if (item.style.hasFill())
            return inside(r);
        // Without a fill only a band around the edge hits. A rectangle no wider or higher than 2
        // tol has no hole left, so its whole grown area hits.
        const QRectF inner = r.adjusted(tol, tol, -tol, -tol);
        const bool innerEmpty = inner.width() <= 0 || inner.height() <= 0;
        return inside(r.adjusted(-tol, -tol, tol, tol)) && (innerEmpty || !inside(inner));
    }
    case MarkupItemKind::ellipse: {
        if (pts.size() < 2)
            return false;
        const QRectF r = item.spannedRect();
        if (r.width() <= 0.001 || r.height() <= 0.001)
            return false;
        const double rho = std::hypot((p.x() - r.center().x()) / (r.width() / 2),
                                      (p.y() - r.center().y()) / (r.height() / 2));
        if (item.style.hasFill())
            return rho <= 1;
        // The shorter half-axis converts tol to units of rho: half-axes 50 and 20 with tol 7
        // accept rho from 0.65 to 1.35.
        return std::abs(rho - 1) <= tol / std::max(std::min(r.width(), r.height()) / 2, 0.001);
    }
    case MarkupItemKind::text:
    case MarkupItemKind::note: {
        const std::optional<QRectF> bounds = MarkupBounds::unrotatedTextBounds(item);
        if (!bounds)
            return false;
        const QPointF anchor = pts.first();
        const QPointF d = p - anchor;
        // Turning the point back about the anchor lets rotated text be tested against its upright
        // box.
        const double c = std::cos(-item.rotation);
        const double sn = std::sin(-item.rotation);
        const QPointF local = anchor + QPointF(c * d.x() - sn * d.y(), sn * d.x() + c * d.y());
        const double grow = 8 / s;
        const QRectF grown = bounds->adjusted(-grow, -grow, grow, grow);
        return local.x() >= grown.left() && local.x() <= grown.right() && local.y() >= grown.top()
            && local.y() <= grown.bottom();
    }
    case MarkupItemKind::mosaic:
    case MarkupItemKind::blur: {
        const double b = item.style.privacyBrushSize;
        if (pts.isEmpty())
            return false;
        // One point makes no segment, so a single dab is tested as a disc.
        if (pts.size() == 1)
            return length(p - pts[0]) <= std::max(b, 8.0) / 2;
        return anySegmentWithin(pts, p, b >= 8 ? b / 2 : 4);
    }
    case MarkupItemKind::sketch:
    case MarkupItemKind::draw:
    case MarkupItemKind::signature:
        return pts.size() >= 2 && anySegmentWithin(pts, p, tol);
    case MarkupItemKind::backgroundRemoval:
        return false;
    }
    return false;
}

std::optional<TextTransformMode> MarkupHitTesting::hitTextTransformHandle(QPointF p,
                                                                          const MarkupItem& item,
                                                                          double scale)
{
    if (!isTextKind(item.kind))
        return std::nullopt;
    const std::optional<QRectF> b = MarkupBounds::textBounds(item);
    if (!b)
        return std::nullopt;
    const double s = std::max(scale, 0.01);
    const double r = 11 / s;
    auto near = [p, r](QPointF handle) { return length(p - handle) <= r; };
    // The target's centre is 22 screen points above the box and its radius 11, so it ends 11
    // points short of the top edge.
    if (near(QPointF(b->center().x(), b->top() - 22 / s)))
        return TextTransformMode::rotate;
    if (near(QPointF(b->left(), b->center().y())) || near(QPointF(b->right(), b->center().y())))
        return TextTransformMode::resize;
    return std::nullopt;
}

} // namespace quillet
