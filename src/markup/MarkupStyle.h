#pragma once
// The look of an annotation; all lengths are in image units.

#include "markup/MarkupColor.h"
#include "markup/MarkupDashStyle.h"

#include <QColor>
#include <QString>
#include <optional>

namespace quillet {

struct MarkupStyle {
    // The font sizes a text item can take on the canvas.
    static constexpr double minimumFontSize = 8;
    static constexpr double maximumFontSize = 512;
    // Thicker strokes than this are no longer an annotation.
    static constexpr double maximumLineWidth = 512;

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

} // namespace quillet
