// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The canvas's coordinate maths as plain values: fitting the image to the view, zooming about a
// point, keeping the pan offset in bounds, and mapping between view space (y down, origin at the
// view's top-left) and image space (origin at the image centre, y down, nominal units).
// No state beyond the placement and the two sizes; safe on any thread.

#include "markup/ImagePlacement.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>

namespace quillet {

struct CanvasGeometry : ImagePlacement {
    // The zoom limits of the canvas, for zoom steps and remembered scales alike.
    static constexpr double minScale = 0.05;
    static constexpr double maxScale = 20;

    QSizeF imageSize; // nominal W × H; empty when there is no image
    QSizeF viewSize;

    bool hasImage() const { return imageSize.width() > 0 && imageSize.height() > 0; }
    QPointF mid() const { return {viewSize.width() / 2, viewSize.height() / 2}; }
    // (W, H) for an even number of turns, (H, W) for an odd one.
    QSizeF turnedImageSize() const;
    bool isOnImage(QPointF imagePoint) const;

    static double clampScale(double scale);
    // The scale showing the whole turned image; none without an image or an empty view.
    std::optional<double> fitScale() const;
    // `offset` clamped so the image stays partly in view (35 % of the view beyond its edges).
    QPointF constrainedOffset(QPointF offset) const;
    // The offset that keeps the image point under `around` in place when the scale becomes
    // `newScale`.
    QPointF offsetZoomed(double newScale, QPointF around) const;

    // None without an image or with a scale ≤ 0; the point may lie outside the image.
    std::optional<QPointF> imagePoint(QPointF viewPoint) const;
    // Moves to the image centre, mirrors and turns; image units are not scaled.
    QTransform viewContext() const;
    // Image space to view space: viewContext() after scaling by `scale`.
    QTransform imageToView() const;
};

} // namespace quillet
