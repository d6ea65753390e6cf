// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace quillet {

// Turns stroke patterns into their text names and back. The reverse lookup walks the style list
// and compares with rawValue, so the strings are spelled in one switch only.
enum class MarkupDashStyle { solid, dashed, dotted };

inline const QList<MarkupDashStyle>& allMarkupDashStyles()
{
    static const QList<MarkupDashStyle> styles{MarkupDashStyle::solid, MarkupDashStyle::dashed,
                                               MarkupDashStyle::dotted};
    return styles;
}

inline QString rawValue(MarkupDashStyle style)
{
    switch (style) {
    case MarkupDashStyle::solid: return QStringLiteral("solid");
    case MarkupDashStyle::dashed: return QStringLiteral("dashed");
    case MarkupDashStyle::dotted: return QStringLiteral("dotted");
    }
    return {};
}

// The match is exact and case-sensitive: "dashed" is found, "Dashed" or an empty string gives
// nullopt.
inline std::optional<MarkupDashStyle> markupDashStyleFromRawValue(const QString& raw)
{
    for (MarkupDashStyle style : allMarkupDashStyles())
        if (rawValue(style) == raw)
            return style;
    return std::nullopt;
}

} // namespace quillet
