// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The named colours of the palette. Their on-screen colour comes from SystemColors.

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace quillet {

enum class MarkupColor { clear, black, white, red, orange, yellow, green, blue, purple };

const QList<MarkupColor>& allMarkupColors();
QString rawValue(MarkupColor color);
std::optional<MarkupColor> markupColorFromRawValue(const QString& raw);
// `black` is the label colour (it follows a dark appearance); only `clear` is transparent.
QColor platformColor(MarkupColor color);

} // namespace quillet
