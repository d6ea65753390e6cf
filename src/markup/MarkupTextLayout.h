// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single line of a text or note item, set in its style's font at a given size: the string
// (notes get a pencil prefix), its typographic metrics and its glyph outline with the baseline
// origin at (0, 0). Outlines are device-independent, so the screen and a saved bitmap get the
// same shapes at any size, turn or mirror. Shapes are made once per string and face at a
// reference size and scaled; the cache is per thread.

#include "markup/MarkupItem.h"

#include <QFont>
#include <QPainterPath>
#include <QString>

namespace quillet {

class MarkupTextLayout {
public:
    MarkupTextLayout(const MarkupItem& item, double size);

    static QString displayString(const MarkupItem& item);
    // The face of a style at `pixelSize`; a family that is not installed is set in the closest
    // installed one, and Chinese characters always in Noto CJK.
    static QFont font(const MarkupStyle& style, int pixelSize);

    const QString& string() const { return m_string; }
    double size() const { return m_size; }
    double width() const { return m_width; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    // Distance below the baseline and thickness of a single underline.
    double underlinePosition() const { return m_underlinePosition; }
    double underlineThickness() const { return m_underlineThickness; }
    QPainterPath outline() const;
    // The outline at the reference size, to be drawn scaled by referenceScale(): cheaper than
    // scaling the path itself.
    const QPainterPath& referenceOutline() const { return m_referenceOutline; }
    double referenceScale() const;

private:
    QString m_string;
    double m_size = 0;
    double m_width = 0;
    double m_ascent = 0;
    double m_descent = 0;
    double m_underlinePosition = 0;
    double m_underlineThickness = 0;
    QPainterPath m_referenceOutline;
};

} // namespace quillet
