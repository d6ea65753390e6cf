// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupTool.h"

namespace quillet {

namespace {
// Supplies each tool's raw name, label and symbol name from one table, and the kind of item it
// makes from a switch. The table row number stands for the enum value, both when the tool list is
// built and when a text is looked up. Rows must therefore keep the order of MarkupTool, or tools
// silently get each other's texts.
struct ToolInfo {
    const char* raw;
    const char* label;
    const char* symbol;
};

const ToolInfo toolInfo[] = {
    {"rectangularSelection", "矩形选择", "rectangle.dashed"},
    {"ellipticalSelection", "椭圆选择", "circle.dashed"},
    {"lassoSelection", "套索选择", "lasso"},
    {"smartLasso", "智能套索", "lasso.badge.sparkles"},
    {"instantAlpha", "即时 Alpha", "wand.and.stars"},
    {"mosaic", "马赛克", "square.grid.3x3.fill"},
    {"blur", "虚化模糊", "drop.halffull"},
    {"sketch", "草图", "scribble"},
    {"draw", "绘图", "pencil.and.scribble"},
    {"line", "直线", "line.diagonal"},
    {"arrow", "箭头", "arrow.up.right"},
    {"rectangle", "矩形", "rectangle"},
    {"ellipse", "椭圆", "circle"},
    {"text", "文本", "character.textbox"},
    {"signature", "签名", "signature"},
    {"note", "便笺", "quote.bubble"},
};
} // namespace

const QList<MarkupTool>& allMarkupTools()
{
    // Built once, on the first call, with one entry per table row, 16 in all.
    static const QList<MarkupTool> tools = [] {
        QList<MarkupTool> list;
        for (int i = 0; i < int(std::size(toolInfo)); ++i)
            list.append(static_cast<MarkupTool>(i));
        return list;
    }();
    return tools;
}

QString rawValue(MarkupTool tool)
{
    return QString::fromUtf8(toolInfo[ordinal(tool)].raw);
}

// Compares exactly against each raw name; an unknown string gives nullopt.
std::optional<MarkupTool> markupToolFromRawValue(const QString& raw)
{
    for (MarkupTool tool : allMarkupTools())
        if (rawValue(tool) == raw)
            return tool;
    return std::nullopt;
}

QString label(MarkupTool tool)
{
    // The labels are decoded as UTF-8, so the source has to stay in that encoding.
    return QString::fromUtf8(toolInfo[ordinal(tool)].label);
}

QString systemImage(MarkupTool tool)
{
    return QString::fromUtf8(toolInfo[ordinal(tool)].symbol);
}

std::optional<MarkupItemKind> itemKind(MarkupTool tool)
{
    // Selection tools make no item, hence nullopt. Without a default case, compilers that check
    // enum switches can point out a tool not handled here.
    switch (tool) {
    case MarkupTool::rectangularSelection:
    case MarkupTool::ellipticalSelection:
    case MarkupTool::lassoSelection:
    case MarkupTool::smartLasso: return std::nullopt;
    case MarkupTool::instantAlpha: return MarkupItemKind::backgroundRemoval;
    case MarkupTool::mosaic: return MarkupItemKind::mosaic;
    case MarkupTool::blur: return MarkupItemKind::blur;
    case MarkupTool::sketch: return MarkupItemKind::sketch;
    case MarkupTool::draw: return MarkupItemKind::draw;
    case MarkupTool::line: return MarkupItemKind::line;
    case MarkupTool::arrow: return MarkupItemKind::arrow;
    case MarkupTool::rectangle: return MarkupItemKind::rectangle;
    case MarkupTool::ellipse: return MarkupItemKind::ellipse;
    case MarkupTool::text: return MarkupItemKind::text;
    case MarkupTool::signature: return MarkupItemKind::signature;
    case MarkupTool::note: return MarkupItemKind::note;
    }
    return std::nullopt;
}

} // namespace quillet
