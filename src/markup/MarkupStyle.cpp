// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupStyle.h"

namespace quillet {

MarkupStyle newItemStyle(const MarkupStyle& current, double scale, MarkupLengthsFollowingZoom following)
{
    MarkupStyle style = current;
    // Zoomed in, the defaults stay: an item is never thinner in the file than a default one.
    const double factor = scale > 0 && scale < 1 ? 1 / std::max(scale, 0.01) : 1;
    // A length that follows the zoom starts from the default, whatever item was last selected.
    if (following.lineWidth) {
        style.lineWidth = std::min(MarkupStyle::defaultLineWidth * factor, MarkupStyle::maximumLineWidth);
        style.arrowHeadLength = MarkupStyle::defaultArrowHeadLength * factor;
    }
    if (following.fontSize)
        style.fontSize = std::clamp(MarkupStyle::defaultFontSize * factor, MarkupStyle::minimumFontSize,
                                    MarkupStyle::maximumFontSize);
    return style;
}

} // namespace quillet
