#pragma once
// The remembered canvas state of one image file while the user looks at another.

#include "markup/ImageAdjustments.h"
#include "markup/MarkupItem.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <optional>

namespace quillet {

struct ImageViewState {
    double scale = 1;
    QPointF offset;
    int quarterTurns = 0;
    bool isMirroredHorizontally = false;
    bool isMirroredVertically = false;
    bool fitsWindow = true;
    QList<MarkupItem> markupItems;
    // The canvas's base image, kept only when it carries raster edits.
    std::optional<QImage> rasterImage;
    ImageAdjustments imageAdjustments;
};

} // namespace quillet
