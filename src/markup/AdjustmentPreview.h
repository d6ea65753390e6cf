// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colour adjustments as the canvas previews them while a slider moves: applied to a copy of the
// image reduced to the pixels on screen, so each step costs a screen's worth of pixels, while
// saving adjusts the full-resolution bitmap. Keeps the reduced copy until the source bitmap
// (QImage::cacheKey) or the screen size changes. Main thread; announces nothing.

#include "markup/ImageAdjustments.h"

#include <QImage>
#include <QSize>

namespace quillet {

class AdjustmentPreview {
public:
    // The source reduced to fit within screenPixels (the source itself when it already fits).
    QImage reducedImage(const QImage& source, QSize screenPixels);

    // The reduced copy with the adjustments applied; neutral adjustments give the copy itself.
    QImage preview(const QImage& source, QSize screenPixels, const ImageAdjustments& adjustments);

    void clear();

private:
    qint64 m_sourceKey = 0;
    QSize m_screenPixels;
    QImage m_reduced;
};

} // namespace quillet
