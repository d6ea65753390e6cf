// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether an image point hits an item or one of the handles of a selected text item. Tolerances
// are in screen points, so they are divided by the canvas scale.

#include "markup/MarkupItem.h"
#include "markup/TextTransformMode.h"

#include <QPointF>
#include <optional>

namespace quillet {

class MarkupHitTesting {
public:
    // At least 7 screen points, more for thick strokes.
    static double tolerance(const MarkupItem& item, double scale);
    static double distance(QPointF from, QPointF segmentFrom, QPointF to);
    static bool markupItem(const MarkupItem& item, QPointF contains, double scale);
    // The rotation handle above the text is tested before the two side handles.
    static std::optional<TextTransformMode> hitTextTransformHandle(QPointF at, const MarkupItem& item,
                                                                   double scale);
};

} // namespace quillet
