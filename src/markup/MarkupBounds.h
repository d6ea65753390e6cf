// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The extent of items in image space, as hit testing and the selection frame use it.

#include "markup/MarkupItem.h"

#include <QRectF>
#include <optional>

namespace quillet {

class MarkupBounds {
public:
    // Text and note items with a point: the measured line around its anchor, unturned.
    static std::optional<QRectF> unrotatedTextBounds(const MarkupItem& item);
    // The unturned bounds, or the box around them turned about the anchor.
    static std::optional<QRectF> textBounds(const MarkupItem& item);
    // Text bounds for text items; none for instant-alpha items and items without points;
    // otherwise the box of the points, at least 2 view points wide and high at `scale`.
    static std::optional<QRectF> markupBounds(const MarkupItem& item, double scale);
};

} // namespace quillet
