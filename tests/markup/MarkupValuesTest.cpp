// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageAdjustments.h"
#include "markup/MarkupItem.h"
#include "markup/MarkupTool.h"
#include "platform/SystemColors.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace quillet;

// Pins the plain values behind the markup tools: raw names, labels, symbols, default styles,
// neutral adjustments, spanned rectangles and the lengths given to new items. Enum values are sent
// through their name functions and back, so a renamed or reordered entry fails here. The style
// cases start from a default or a chosen MarkupStyle and read the effective result. No image is
// drawn and no state is shared between the tests.
TEST(MarkupValues, ToolsKeepTheirOrderNamesLabelsAndSymbols)
{
    // The row position is part of the expectation, because the loop also uses it to decide which
    // tools count as selection tools.
    struct Case {
        MarkupTool tool;
        const char* raw;
        const char* label;
        const char* symbol;
        std::optional<MarkupItemKind> kind;
    };
    const Case cases[] = {
        {MarkupTool::rectangularSelection, "rectangularSelection", "矩形选择", "rectangle.dashed", std::nullopt},
        {MarkupTool::ellipticalSelection, "ellipticalSelection", "椭圆选择", "circle.dashed", std::nullopt},
        {MarkupTool::lassoSelection, "lassoSelection", "套索选择", "lasso", std::nullopt},
        {MarkupTool::smartLasso, "smartLasso", "智能套索", "lasso.badge.sparkles", std::nullopt},
        {MarkupTool::instantAlpha, "instantAlpha", "即时 Alpha", "wand.and.stars", MarkupItemKind::backgroundRemoval},
        {MarkupTool::mosaic, "mosaic", "马赛克", "square.grid.3x3.fill", MarkupItemKind::mosaic},
        {MarkupTool::blur, "blur", "虚化模糊", "drop.halffull", MarkupItemKind::blur},
        {MarkupTool::sketch, "sketch", "草图", "scribble", MarkupItemKind::sketch},
        {MarkupTool::draw, "draw", "绘图", "pencil.and.scribble", MarkupItemKind::draw},
        {MarkupTool::line, "line", "直线", "line.diagonal", MarkupItemKind::line},
        {MarkupTool::arrow, "arrow", "箭头", "arrow.up.right", MarkupItemKind::arrow},
        {MarkupTool::rectangle, "rectangle", "矩形", "rectangle", MarkupItemKind::rectangle},
        {MarkupTool::ellipse, "ellipse", "椭圆", "circle", MarkupItemKind::ellipse},
        {MarkupTool::text, "text", "文本", "character.textbox", MarkupItemKind::text},
        {MarkupTool::signature, "signature", "签名", "signature", MarkupItemKind::signature},
        {MarkupTool::note, "note", "便笺", "quote.bubble", MarkupItemKind::note},
    };
    // Must be an assertion, since the loop below indexes allMarkupTools() with the row numbers of
    // this table.
    ASSERT_EQ(allMarkupTools().size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allMarkupTools()[i], c.tool);
        EXPECT_EQ(rawValue(c.tool), QLatin1String(c.raw));
        EXPECT_EQ(markupToolFromRawValue(QLatin1String(c.raw)), c.tool);
        EXPECT_EQ(label(c.tool), QString::fromUtf8(c.label));
        EXPECT_EQ(systemImage(c.tool), QLatin1String(c.symbol));
        EXPECT_EQ(itemKind(c.tool), c.kind) << c.raw;
        // Rows 0 to 3 are the selection tools, from rectangularSelection to smartLasso. A tool
        // inserted among them shifts this bound and the next one.
        EXPECT_EQ(isSelectionTool(c.tool), i <= 3);
        // Rows 4 to 6 are instantAlpha, mosaic and blur, the tools that work on the pixels of the
        // image.
        EXPECT_EQ(ignoresExistingItems(c.tool), i >= 4 && i <= 6);
    }
    // Raw names are matched with their case: "smartLasso" is known, "SmartLasso" gives no tool.
    EXPECT_FALSE(markupToolFromRawValue(QStringLiteral("SmartLasso")));
    EXPECT_TRUE(isTextEntryTool(MarkupTool::note) && isTextEntryTool(MarkupTool::text));
    // Instant alpha also changes pixels, yet it is not a privacy tool, so the two groups must not
    // be merged.
    EXPECT_TRUE(isPrivacyTool(MarkupTool::blur) && !isPrivacyTool(MarkupTool::instantAlpha));
}

TEST(MarkupValues, ColoursAndDashesRoundTripTheirNames)
{
    for (MarkupColor color : allMarkupColors()) {
        EXPECT_EQ(markupColorFromRawValue(rawValue(color)), color);
        // The two sides are compared as booleans, so this demands both that clear is translucent
        // and that the other colours are fully opaque.
        EXPECT_EQ(platformColor(color).alphaF() < 1, color == MarkupColor::clear) << rawValue(color).toStdString();
    }
    EXPECT_EQ(allMarkupColors().size(), 9);
    EXPECT_EQ(rawValue(allMarkupColors().first()), QStringLiteral("clear"));
    // An unknown name gives an empty optional and no fallback colour; here only the capital letter
    // is wrong.
    EXPECT_FALSE(markupColorFromRawValue(QStringLiteral("Red")));
    EXPECT_EQ(rawValue(allMarkupDashStyles()[2]), QStringLiteral("dotted"));
    EXPECT_FALSE(markupDashStyleFromRawValue(QStringLiteral("dash")));
}

TEST(MarkupValues, DefaultStyleStrokesInSystemRedWithoutFill)
{
    const MarkupStyle style;
    // Both optionals must be empty, so the red checked next comes from the default stroke colour
    // and not from a custom one.
    EXPECT_FALSE(style.customStrokeColor || style.customFillColor);
    EXPECT_EQ(style.effectiveStrokeColor(), SystemColors::red());
    EXPECT_FALSE(style.hasFill());
    EXPECT_EQ(style.fontFamily, QStringLiteral("Helvetica"));
    EXPECT_EQ(style.textAlignment, 1);
    MarkupStyle custom;
    // The smallest alpha that an 8-bit colour can hold above zero, 1/255 or about 0.0039, already
    // counts as a fill.
    custom.customFillColor = QColor(0, 0, 0, 1);
    EXPECT_TRUE(custom.hasFill()) << "alpha 1/255 is above 0.001";
}

TEST(MarkupValues, AdjustmentsAreNeutralOnlyWithinOneMillionth)
{
    // The fields are brightness, contrast and saturation, with 0, 1 and 1 as their neutral values.
    // The limit itself is outside: 5e-7 is neutral, 1e-6 is not.
    EXPECT_TRUE((ImageAdjustments{5e-7, 1, 1}).isNeutral());
    EXPECT_FALSE((ImageAdjustments{1e-6, 1, 1}).isNeutral());
    EXPECT_FALSE((ImageAdjustments{0, 1, 1 + 2e-6}).isNeutral());
    EXPECT_TRUE(ImageAdjustments{}.isNeutral());
}

TEST(MarkupValues, ARectangleSpansTheSameAreaWhicheverCornerComesFirst)
{
    MarkupItem a;
    a.kind = MarkupItemKind::rectangle;
    // The first point is the lower right corner and the second the upper left, so the rectangle
    // has to be normalised: x runs from -10 to 30 and y from 5 to 40, which is 40 by 35.
    a.points = {{30, 40}, {-10, 5}};
    MarkupItem b = a;
    std::swap(b.points[0], b.points[1]);
    EXPECT_EQ(a.spannedRect(), b.spannedRect());
    EXPECT_EQ(a.spannedRect(), QRectF(QPointF(-10, 5), QPointF(30, 40)));
}

TEST(MarkupValues, NewItemsSeenZoomedOutGetDefaultLengthsGrownToLookAsAt100Percent)
{
    struct Case {
        double scale;
        // The first flag governs the line width together with the arrow head, the second the font
        // size. A length whose flag is false ignores the scale.
        MarkupLengthsFollowingZoom following;
        double lineWidth;
        double arrowHead;
        double fontSize;
    };
    // These differ from the defaults of 3 and 24, so a case shows whether a length was taken from
    // the chosen style or worked out from the default.
    MarkupStyle chosen;
    chosen.lineWidth = 5;
    chosen.fontSize = 40;
    // A following length is its default divided by the scale. At 0.2 that gives 3 / 0.2 = 15, 11 /
    // 0.2 = 55 and 24 / 0.2 = 120. Scales above 1 would shrink the result, so 4 gives the same as
    // 1. At 0.001 the quotients 3000, 11000 and 24000 are cut to 300, 1100 and 512.
    const Case cases[] = {
        {0.2, {true, true}, 15, 55, 120},   // a 5000-pixel photo fitted to a 1000-point view
        {1, {true, true}, 3, 11, 24},       // 100 %
        {4, {true, true}, 3, 11, 24},       // zoomed in: never thinner than the defaults
        {0.2, {false, false}, 5, 11, 40},   // chosen in a panel: kept as they are
        {0.2, {false, true}, 5, 11, 120},
        {0.001, {true, true}, 300, 1100, 512}, // within the canvas's sizes
    };
    for (const Case& c : cases) {
        const MarkupStyle style = newItemStyle(chosen, c.scale, c.following);
        EXPECT_DOUBLE_EQ(style.lineWidth, c.lineWidth) << c.scale;
        EXPECT_DOUBLE_EQ(style.arrowHeadLength, c.arrowHead) << c.scale;
        EXPECT_DOUBLE_EQ(style.fontSize, c.fontSize) << c.scale;
        // Properties that are not lengths must pass through from the chosen style.
        EXPECT_EQ(style.strokeColor, chosen.strokeColor);
    }
}
