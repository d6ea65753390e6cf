// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupColor.h"

#include "platform/SystemColors.h"

namespace quillet {

// Maps the markup colours to the names that identify them as text and to the colours they are
// drawn with. The list here is also what the name lookup searches, so a new colour has to be added
// to it and to both switches.
const QList<MarkupColor>& allMarkupColors()
{
    static const QList<MarkupColor> colors{MarkupColor::clear, MarkupColor::black, MarkupColor::white,
                                           MarkupColor::red, MarkupColor::orange, MarkupColor::yellow,
                                           MarkupColor::green, MarkupColor::blue, MarkupColor::purple};
    return colors;
}

QString rawValue(MarkupColor color)
{
    switch (color) {
    case MarkupColor::clear: return QStringLiteral("clear");
    case MarkupColor::black: return QStringLiteral("black");
    case MarkupColor::white: return QStringLiteral("white");
    case MarkupColor::red: return QStringLiteral("red");
    case MarkupColor::orange: return QStringLiteral("orange");
    case MarkupColor::yellow: return QStringLiteral("yellow");
    case MarkupColor::green: return QStringLiteral("green");
    case MarkupColor::blue: return QStringLiteral("blue");
    case MarkupColor::purple: return QStringLiteral("purple");
    }
    // Reached only by a value outside the cases; the null string matches none of the names above.
    return {};
}

std::optional<MarkupColor> markupColorFromRawValue(const QString& raw)
{
    // Searching through rawValue() keeps both directions in step. The comparison is exact and
    // case-sensitive: "red" is found, "Red" gives no value.
    for (MarkupColor color : allMarkupColors())
        if (rawValue(color) == raw)
            return color;
    return std::nullopt;
}

QColor platformColor(MarkupColor color)
{
    switch (color) {
    case MarkupColor::clear: return QColor(0, 0, 0, 0);
    // Black follows the system's label colour instead of a fixed value, while clear and white are
    // fixed.
    case MarkupColor::black: return SystemColors::label();
    case MarkupColor::white: return QColor(255, 255, 255);
    case MarkupColor::red: return SystemColors::red();
    case MarkupColor::orange: return SystemColors::orange();
    case MarkupColor::yellow: return SystemColors::yellow();
    case MarkupColor::green: return SystemColors::green();
    case MarkupColor::blue: return SystemColors::blue();
    case MarkupColor::purple: return SystemColors::purple();
    }
    // A default QColor is invalid, which sets it apart from the transparent but valid clear.
    return {};
}

} // namespace quillet
