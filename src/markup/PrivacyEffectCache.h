// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole-image mosaic and blur bitmaps that every brush item of that kind reuses, so many
// strokes cost one filter pass. An entry belongs to one source bitmap (QImage::cacheKey, which
// changes whenever the pixels are written) and one set of effect parameters; asking with another
// source or after the parameters changed recomputes it. A failed effect is remembered as null
// too, so painting does not retry it on every frame. Main thread; not shared between threads
// (an effect made on the pool is stored back on the main thread).

#include "markup/MarkupItemKind.h"
#include "markup/RasterEffects.h"

#include <QImage>

#include <optional>

namespace quillet {

class PrivacyEffectCache {
public:
    explicit PrivacyEffectCache(const PrivacyEffectParameters& parameters = {});

    // The effect bitmap of `kind` for `source`, made on a miss; null for other kinds or failure.
    QImage effect(MarkupItemKind kind, const QImage& source);

    bool contains(MarkupItemKind kind, const QImage& source) const;
    // The effect of `kind` for `source` when it is cached; nothing is made.
    std::optional<QImage> cached(MarkupItemKind kind, const QImage& source) const;
    // Keeps an effect made elsewhere (on the pool) for `source` with `parameters`; ignored when
    // the parameters are no longer the cache's.
    void store(MarkupItemKind kind, const QImage& source, const PrivacyEffectParameters& parameters, QImage effect);
    int count() const;
    void clear();

    PrivacyEffectParameters parameters() const { return m_parameters; }
    // Drops the entries whose own parameter changed.
    void setParameters(const PrivacyEffectParameters& parameters);

private:
    struct Entry {
        qint64 sourceKey = 0;
        QSize sourceSize;
        double parameter = 0; // the radius or cell size the image was made with
        QImage image;
    };

    std::optional<Entry>& slot(MarkupItemKind kind);
    const std::optional<Entry>& slot(MarkupItemKind kind) const;
    double parameterFor(MarkupItemKind kind) const;
    bool matches(MarkupItemKind kind, const QImage& source) const;

    PrivacyEffectParameters m_parameters;
    std::optional<Entry> m_mosaic;
    std::optional<Entry> m_blur;
};

} // namespace quillet
