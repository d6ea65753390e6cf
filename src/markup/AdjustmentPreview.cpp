// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/AdjustmentPreview.h"

#include "markup/RasterEffects.h"

namespace quillet {

QImage AdjustmentPreview::reducedImage(const QImage& source, QSize screenPixels)
{
    if (source.isNull())
        return {};
    // QImage gives a changed bitmap a new cacheKey, so edited pixels miss the cache even at the
    // same size. A failed resampling leaves m_reduced null, and the next call tries again.
    if (m_reduced.isNull() || m_sourceKey != source.cacheKey() || m_screenPixels != screenPixels) {
        const QSize size = RasterEffects::sizeFittingWithin(source.size(), screenPixels);
        // A source that already fits is shared, not copied, by QImage's implicit sharing.
        m_reduced = size == source.size() ? source : RasterEffects::imageByResampling(source, size);
        // The key comes from the source, since a resampled copy has a key of its own.
        m_sourceKey = source.cacheKey();
        m_screenPixels = screenPixels;
    }
    return m_reduced;
}

QImage AdjustmentPreview::preview(const QImage& source, QSize screenPixels,
                                  const ImageAdjustments& adjustments)
{
    const QImage reduced = reducedImage(source, screenPixels);
    if (reduced.isNull())
        return {};
    return RasterEffects::imageByApplyingAdjustments(reduced, adjustments);
}

void AdjustmentPreview::clear()
{
    m_reduced = {};
    m_sourceKey = 0;
    m_screenPixels = {};
}

} // namespace quillet
