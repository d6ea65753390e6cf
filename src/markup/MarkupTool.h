// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tools of the markup toolbar, in toolbar order, with their labels and icon names.

#include "markup/MarkupItemKind.h"

#include <QList>
#include <QString>
#include <optional>

namespace quillet {

enum class MarkupTool {
    rectangularSelection,
    ellipticalSelection,
    lassoSelection,
    smartLasso,
    instantAlpha,
    mosaic,
    blur,
    sketch,
    draw,
    line,
    arrow,
    rectangle,
    ellipse,
    text,
    signature,
    note,
};

const QList<MarkupTool>& allMarkupTools();
QString rawValue(MarkupTool tool);
// Case-sensitive; unknown names give none.
std::optional<MarkupTool> markupToolFromRawValue(const QString& raw);
QString label(MarkupTool tool);
// The symbol name the toolbar's icon stands for.
QString systemImage(MarkupTool tool);

inline int ordinal(MarkupTool tool) { return static_cast<int>(tool); }
// Ordinals 0–3 draw an area outline instead of an item.
inline bool isSelectionTool(MarkupTool tool) { return ordinal(tool) <= 3; }
inline bool isPrivacyTool(MarkupTool tool) { return tool == MarkupTool::mosaic || tool == MarkupTool::blur; }
// Ordinals 4–6 neither select nor hit existing items on a click.
inline bool ignoresExistingItems(MarkupTool tool) { return ordinal(tool) >= 4 && ordinal(tool) <= 6; }
inline bool isTextEntryTool(MarkupTool tool) { return tool == MarkupTool::text || tool == MarkupTool::note; }
// The kind of item a click with the tool creates; none for the selection tools.
std::optional<MarkupItemKind> itemKind(MarkupTool tool);

} // namespace quillet
