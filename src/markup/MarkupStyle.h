// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of an annotation; all lengths are in image units.

#include "markup/MarkupColor.h"
#include "markup/MarkupDashStyle.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <optional>

namespace quillet {

struct MarkupStyle {
    // The font sizes a text item can take on the canvas.
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 512;
    // Thicker strokes than this are no longer an annotation.
    static constexpr double maximumLineWidth = 512;
    // The lengths of a style nobody changed, as large on screen as on a 1,000-pixel image at
    // 100 %: new items on a photo seen at a smaller zoom get them multiplied (newItemStyle).
    static constexpr double defaultLineWidth = 3;
    static constexpr double defaultFontSize = 24;
    static constexpr double defaultArrowHeadLength = 11;

    MarkupColor strokeColor = MarkupColor::red;
    MarkupColor fillColor = MarkupColor::clear;
    std::optional<QColor> customStrokeColor;
    std::optional<QColor> customFillColor;
    double lineWidth = 3;
    double privacyBrushSize = 24;
    double privacyEdgeSoftness = 0;
    MarkupDashStyle dashStyle = MarkupDashStyle::solid;
    bool arrowAtStart = false;
    bool arrowAtEnd = false;
    bool hasShadow = false;
    // Length of each barb of an arrow head. No control sets it: a new item's follows the zoom.
    double arrowHeadLength = 11;
    double fontSize = 24;
    QString fontFamily = QStringLiteral("Helvetica");
    bool isBold = false;
    bool isItalic = false;
    bool isUnderlined = false;
    // 0 left, 1 centre, 2 right; 3 (justified) and 4 (natural) lay out like left.
    int textAlignment = 1;

    QColor effectiveStrokeColor() const
    {
        return customStrokeColor ? *customStrokeColor : platformColor(strokeColor);
    }
    QColor effectiveFillColor() const
    {
        return customFillColor ? *customFillColor : platformColor(fillColor);
    }
    bool hasFill() const { return effectiveFillColor().alphaF() > 0.001; }

    bool operator==(const MarkupStyle&) const = default;
};

// Which lengths still follow the zoom for new items: those the user has not chosen in a panel
// (selecting an item is no choice). Arrow heads go with the line width.
struct MarkupLengthsFollowingZoom {
    bool lineWidth = true;
    bool fontSize = true;
    bool operator==(const MarkupLengthsFollowingZoom&) const = default;
};

// The style a new item takes at canvas scale `scale` (view points per image unit): the lengths
// that follow the zoom are the defaults, grown by 1 ÷ scale below 1 so that they look as they
// would at 100 %; the others are the current style's. Text stays within the canvas's sizes.
MarkupStyle newItemStyle(const MarkupStyle& current, double scale, MarkupLengthsFollowingZoom following);

} // namespace quillet
