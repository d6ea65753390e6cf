// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/PrivacyEffectCache.h"

#include <QColorSpace>

namespace quillet {

// Holds at most one finished mosaic and one finished blur, each stamped with the source's cacheKey
// and size and with the parameter it was made with. Lookups go through matches(), which compares
// that stamp with the caller's image and the current parameters. effect() fills the slot itself on
// a miss, while cached() and store() let a caller look first and hand in a result made elsewhere.
// A new result replaces the earlier one of its kind.
PrivacyEffectCache::PrivacyEffectCache(const PrivacyEffectParameters& parameters)
    : m_parameters(parameters)
{
}

QImage PrivacyEffectCache::effect(MarkupItemKind kind, const QImage& source)
{
    if (!isPrivacyKind(kind) || source.isNull())
        return {};
    std::optional<Entry>& entry = slot(kind);
    if (!matches(kind, source)) {
        // In the numbers of its source, so the screen converts it like the image itself.
        QImage image = RasterEffects::imageByApplyingPrivacyEffect(source, kind, m_parameters);
        if (!image.isNull() && image.colorSpace() != source.colorSpace())
            image.setColorSpace(source.colorSpace());
        entry = Entry{source.cacheKey(), source.size(), parameterFor(kind), std::move(image)};
    }
    return entry->image;
}

bool PrivacyEffectCache::contains(MarkupItemKind kind, const QImage& source) const
{
    return isPrivacyKind(kind) && matches(kind, source);
}

// An empty optional means there is no entry for this source and parameter; an optional holding a
// null image means the effect was tried and failed.
std::optional<QImage> PrivacyEffectCache::cached(MarkupItemKind kind, const QImage& source) const
{
    if (!contains(kind, source))
        return std::nullopt;
    return slot(kind)->image;
}

void PrivacyEffectCache::store(MarkupItemKind kind, const QImage& source, const PrivacyEffectParameters& parameters,
                               QImage effect)
{
    // Both parameters must agree, so a blur handed in after only the cell size changed is dropped
    // as well.
    if (!isPrivacyKind(kind) || source.isNull() || !(parameters == m_parameters))
        return;
    slot(kind) = Entry{source.cacheKey(), source.size(), parameterFor(kind), std::move(effect)};
}

int PrivacyEffectCache::count() const
{
    return int(m_mosaic.has_value()) + int(m_blur.has_value());
}

void PrivacyEffectCache::clear()
{
    m_mosaic.reset();
    m_blur.reset();
}

void PrivacyEffectCache::setParameters(const PrivacyEffectParameters& parameters)
{
    m_parameters = parameters;
    for (MarkupItemKind kind : {MarkupItemKind::mosaic, MarkupItemKind::blur}) {
        std::optional<Entry>& entry = slot(kind);
        // Going from radius 12 to 20 drops the blur but keeps a mosaic of cell size 18.
        if (entry && entry->parameter != parameterFor(kind))
            entry.reset();
    }
}

std::optional<PrivacyEffectCache::Entry>& PrivacyEffectCache::slot(MarkupItemKind kind)
{
    // Every kind but mosaic lands in the blur slot, so callers check isPrivacyKind() first.
    return kind == MarkupItemKind::mosaic ? m_mosaic : m_blur;
}

const std::optional<PrivacyEffectCache::Entry>& PrivacyEffectCache::slot(MarkupItemKind kind) const
{
    return kind == MarkupItemKind::mosaic ? m_mosaic : m_blur;
}

double PrivacyEffectCache::parameterFor(MarkupItemKind kind) const
{
    return kind == MarkupItemKind::mosaic ? m_parameters.mosaicCellSize : m_parameters.blurRadius;
}

bool PrivacyEffectCache::matches(MarkupItemKind kind, const QImage& source) const
{
    const std::optional<Entry>& entry = slot(kind);
    return entry && !source.isNull() && entry->sourceKey == source.cacheKey()
        && entry->sourceSize == source.size() && entry->parameter == parameterFor(kind);
}

} // namespace quillet
