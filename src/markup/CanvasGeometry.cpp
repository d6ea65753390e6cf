// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace quillet {

QSizeF CanvasGeometry::turnedImageSize() const
{
    return quarterTurns % 2 == 0 ? imageSize : imageSize.transposed();
}

// Takes a point in image space, before turns and mirrors, hence the unturned size. Edges count: on
// an 800 × 600 image (400, −300) is still on it.
bool CanvasGeometry::isOnImage(QPointF p) const
{
    return hasImage() && std::abs(p.x()) <= imageSize.width() / 2
        && std::abs(p.y()) <= imageSize.height() / 2;
}

double CanvasGeometry::clampScale(double value)
{
    return std::clamp(value, minScale, maxScale);
}

std::optional<double> CanvasGeometry::fitScale() const
{
    if (!hasImage() || viewSize.width() <= 0 || viewSize.height() <= 0)
        return std::nullopt;
    const QSizeF turned = turnedImageSize();
    // The tighter axis decides: 800 × 600 turned once is 600 × 800, so a 1200 × 800 view gives
    // min(2, 1) = 1. The result is not held to minScale and maxScale here.
    return std::min(viewSize.width() / turned.width(), viewSize.height() / turned.height());
}

QPointF CanvasGeometry::constrainedOffset(QPointF value) const
{
    if (!hasImage())
        return value;
    const QSizeF turned = turnedImageSize();
    auto clampAxis = [this](double v, double extent, double viewExtent) {
        const double excess = (extent * scale - viewExtent) * 0.5;
        // A 1600-wide image at scale 1 in a 1000-wide view has an excess of 300, so the limit is
        // 350 + 300 = 650. An image narrower than the view has a negative excess, held at 0, which
        // leaves 350.
        const double limit = viewExtent * 0.35 + std::max(excess, 0.0);
        return std::clamp(v, -limit, limit);
    };
    return {clampAxis(value.x(), turned.width(), viewSize.width()),
            clampAxis(value.y(), turned.height(), viewSize.height())};
}

QPointF CanvasGeometry::offsetZoomed(double newScale, QPointF around) const
{
    const QPointF d = around - mid();
    // The bracket is the anchored point in turned image units, so scale must not be 0. With no
    // offset, d = 100 and a scale going from 1 to 2, the offset becomes 100 − 200 = −100.
    return d - newScale * ((d - offset) / scale);
}

std::optional<QPointF> CanvasGeometry::imagePoint(QPointF v) const
{
    if (!hasImage() || scale <= 0)
        return std::nullopt;
    // Undoes imageToView() in reverse: first the move, then the mirrors, then the turn and the
    // scale.
    QPointF d = v - mid() - offset;
    if (isMirroredHorizontally)
        d.rx() = -d.x();
    if (isMirroredVertically)
        d.ry() = -d.y();
    // Exact values for the quarter turns keep round trips free of rounding noise.
    static constexpr double cosines[] = {1, 0, -1, 0};
    static constexpr double sines[] = {0, 1, 0, -1};
    // C++ keeps the sign of a remainder, so −1 turns would index out of the tables; this makes it
    // 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const double c = cosines[turns];
    const double s = -sines[turns]; // sin(−θ)
    return QPointF((d.x() * c - d.y() * s) / scale, (d.x() * s + d.y() * c) / scale);
}

QTransform CanvasGeometry::viewContext() const
{
    QTransform t;
    // QTransform puts each new step before the earlier ones, so a point is turned, then mirrored,
    // then moved.
    t.translate(mid().x() + offset.x(), mid().y() + offset.y());
    t.scale(isMirroredHorizontally ? -1 : 1, isMirroredVertically ? -1 : 1);
    t.rotate(90.0 * (((quarterTurns % 4) + 4) % 4));
    return t;
}

QTransform CanvasGeometry::imageToView() const
{
    // The left factor applies first, so the offset, already in view units, is not scaled.
    return QTransform::fromScale(scale, scale) * viewContext();
}

} // namespace quillet
