// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupBounds.h"
#include "markup/MarkupPainter.h"

#include <QImage>
#include <gtest/gtest.h>
#include <numbers>

using namespace quillet;

namespace {
// A white 200 × 200 sheet with image space (0, 0) at its centre and `scale` pixels per unit.
struct Sheet {
    QImage image;
    explicit Sheet(QColor background = Qt::white)
        : image(200, 200, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(background);
    }
    // The painter lives only for this call, so it has finished with the image before any pixel is
    // read. Drawing again adds to what is already on the sheet.
    void draw(const MarkupItem& item, double scale = 1)
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The scale is passed twice, in the transform and by itself, and both must agree. At scale
        // 1 an image point (−60, 0) lands on pixel (40, 100).
        MarkupPainter::drawMarkup(painter, {item}, QTransform(scale, 0, 0, scale, 100, 100), scale);
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    // Even a faint antialiased or shadow pixel counts as ink. This makes sense only on the default
    // white sheet.
    bool inked(int x, int y) const { return at(x, y) != QColor(Qt::white); }
    // How many pixels of ink a column holds, partial coverage counted by its share.
    double columnInk(int x) const
    {
        // Green falls from 1 on white to 0 under full black, so a half covered pixel adds 0.5 and
        // the sum is the stroke's width even when its edges fall between pixels.
        double ink = 0;
        for (int y = 0; y < image.height(); ++y)
            ink += 1 - at(x, y).greenF();
        return ink;
    }
    // Horizontal extent of the ink, or an empty range.
    std::pair<int, int> inkColumns() const
    {
        // Both ends stay −1 when no pixel is dark enough. Pixels less than half dark are ignored,
        // so antialiased fringes do not widen the range.
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (at(x, y).greenF() < 0.5) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
};

MarkupItem item(MarkupItemKind kind, QList<QPointF> points)
{
    MarkupItem i;
    i.kind = kind;
    i.points = std::move(points);
    i.style.strokeColor = MarkupColor::black;
    // Pure black is needed for a fully covered pixel to count as exactly 1 in columnInk and for
    // the outline to compare equal to Qt::black.
    i.style.customStrokeColor = QColor(Qt::black);
    return i;
}
} // namespace

TEST(MarkupPainter, LineWidthHasAFloorOfOnePoint)
{
    struct Case {
        double lineWidth;
        double scale;
        double drawnWidth;
    };
    // The drawn width is line width times scale, but at least 1 pixel: 0.2 × 1 is raised to 1,
    // while 0.2 × 10 = 2 and 1.5 × 2 = 3 stay as they are.
    const Case cases[] = {{0.2, 1, 1}, {0.2, 10, 2}, {3, 1, 3}, {1.5, 2, 3}};
    for (const Case& c : cases) {
        Sheet sheet;
        MarkupItem line = item(MarkupItemKind::line, {{0, -5}, {0, 5}});
        // Dividing by the scale makes the line run from pixel 10 to 190 in each case, so column
        // 100 crosses it far from its ends.
        line.points = {{-90 / c.scale, 0}, {90 / c.scale, 0}};
        line.style.lineWidth = c.lineWidth;
        sheet.draw(line, c.scale);
        EXPECT_NEAR(sheet.columnInk(100), c.drawnWidth, 0.15) << c.lineWidth << " at " << c.scale;
    }
}

TEST(MarkupPainter, ArrowHeadsAreOpenBarbsAtTheChosenEnds)
{
    struct Case {
        MarkupItemKind kind;
        bool atStart;
        bool atEnd;
        bool headAtStart;
        bool headAtEnd;
    };
    // A line has heads only where its flags ask for them. An arrow with neither flag set still
    // gets one at its end, so it never looks like a plain line.
    const Case cases[] = {
        {MarkupItemKind::line, false, false, false, false},
        {MarkupItemKind::line, false, true, false, true},
        {MarkupItemKind::arrow, false, false, false, true},
        {MarkupItemKind::arrow, true, false, true, true},
    };
    for (const Case& c : cases) {
        Sheet sheet;
        // The tips land on pixels (40, 100) and (160, 100); the barbs run inwards from them.
        MarkupItem arrow = item(c.kind, {{-60, 0}, {60, 0}});
        arrow.style.lineWidth = 2;
        arrow.style.arrowAtStart = c.atStart;
        arrow.style.arrowAtEnd = c.atEnd;
        sheet.draw(arrow);
        // A barb of 11 points at 30° from the shaft passes 8 back and 4.6 beside the tip.
        EXPECT_EQ(sheet.inked(160 - 8, 100 - 5), c.headAtEnd);
        EXPECT_EQ(sheet.inked(160 - 8, 100 + 5), c.headAtEnd);
        EXPECT_EQ(sheet.inked(40 + 8, 100 - 5), c.headAtStart);
        // Open: nothing between the barbs but the shaft.
        EXPECT_FALSE(sheet.inked(160 - 8, 100 - 2));
    }
}

TEST(MarkupPainter, ShapesAreFilledOnlyWithAVisibleFill)
{
    // The sheet is blue so that a white fill, even a half transparent one, can be told from the
    // background.
    const QColor blue(0, 0, 255);
    struct Case {
        MarkupItemKind kind;
        std::optional<QColor> customFill;
        MarkupColor fill;
        bool filled;
    };
    // A custom fill wins over the named one in both directions: half transparent white fills
    // although the named colour is clear, and a fully transparent one leaves the shape hollow
    // although the named colour is white.
    const Case cases[] = {
        {MarkupItemKind::rectangle, QColor(255, 255, 255, 128), MarkupColor::clear, true},
        {MarkupItemKind::rectangle, std::nullopt, MarkupColor::clear, false},
        {MarkupItemKind::ellipse, std::nullopt, MarkupColor::white, true},
        {MarkupItemKind::ellipse, QColor(255, 255, 255, 0), MarkupColor::white, false},
    };
    for (const Case& c : cases) {
        Sheet sheet(blue);
        // Corners in reverse order must still give the square from pixel 50 to 150, whose top edge
        // passes through (100, 50).
        MarkupItem shape = item(c.kind, {{50, 50}, {-50, -50}});
        shape.style.customFillColor = c.customFill;
        shape.style.fillColor = c.fill;
        sheet.draw(shape);
        EXPECT_EQ(sheet.at(100, 100) != blue, c.filled);
        EXPECT_EQ(sheet.at(100, 50), QColor(Qt::black)); // the outline is always there
    }
}

TEST(MarkupPainter, OnePointShapesDrawNothing)
{
    for (MarkupItemKind kind : {MarkupItemKind::line, MarkupItemKind::rectangle, MarkupItemKind::draw,
                                MarkupItemKind::mosaic, MarkupItemKind::backgroundRemoval}) {
        Sheet sheet;
        sheet.draw(item(kind, {{0, 0}}));
        // −1 is the answer of inkColumns for a sheet without dark pixels.
        EXPECT_EQ(sheet.inkColumns().first, -1);
    }
}

TEST(MarkupPainter, TextIsSetOnItsAnchorByAlignment)
{
    for (int alignment : {0, 1, 2}) {
        Sheet sheet;
        // The baseline is 10 units below the sheet's centre, at pixel row 110, which the two
        // checks at the end of the loop build on.
        MarkupItem text = item(MarkupItemKind::text, {{0, 10}});
        text.text = QStringLiteral("HHHH");
        text.style.textAlignment = alignment;
        sheet.draw(text);
        const auto [first, last] = sheet.inkColumns();
        const QRectF box = *MarkupBounds::unrotatedTextBounds(text);
        ASSERT_GE(first, 0);
        // Ink lies within the measured box (glyph side bearings keep it a little inside).
        EXPECT_GE(first, 100 + box.left() - 1) << alignment;
        EXPECT_LE(last, 100 + box.right() + 1) << alignment;
        // Checking the limits alone would let a few stray pixels pass, so the ink must also span
        // most of the measured width.
        EXPECT_GT(last - first, box.width() * 0.7) << alignment;
        if (alignment == 0) {
            EXPECT_GE(first, 100);
        }
        if (alignment == 2) {
            EXPECT_LE(last, 100);
        }
        if (alignment == 1) {
            EXPECT_NEAR((first + last) / 2.0, 100, 3);
        }
        // Glyphs stand on the baseline: ink above it, none well below it.
        EXPECT_TRUE(sheet.inked(first + 1, 100 + 10 - 5));
        EXPECT_FALSE(sheet.inked(first + 1, 100 + 10 + 4));
    }
}

TEST(MarkupPainter, TurnedTextRunsDownFromItsAnchor)
{
    Sheet sheet;
    // The anchor lands on pixel (100, 40), and the points below are counted from there.
    MarkupItem text = item(MarkupItemKind::text, {{0, -60}});
    text.text = QStringLiteral("HHHHH");
    text.style.textAlignment = 0;
    text.rotation = std::numbers::pi / 2;
    sheet.draw(text);
    // Clockwise a quarter turn, the line reads downwards with the glyph tops to the right.
    EXPECT_TRUE(sheet.inked(100 + 5, 40 + 20));
    EXPECT_FALSE(sheet.inked(100 - 5, 40 + 20));
    // This is 30 right of the anchor and 10 above it, where the line would have run without the
    // turn.
    EXPECT_FALSE(sheet.inked(100 + 30, 100 - 60 - 10));
}

TEST(MarkupPainter, UnderlineAndShadowAddInkBelowAndBeside)
{
    MarkupItem text = item(MarkupItemKind::text, {{0, 0}});
    text.text = QStringLiteral("HHHH");
    Sheet plain;
    plain.draw(text);
    text.style.isUnderlined = true;
    Sheet underlined;
    underlined.draw(text);
    EXPECT_FALSE(plain.inked(100, 103));
    // Either row will do, since the exact place and thickness of the underline depend on the font.
    EXPECT_TRUE(underlined.inked(100, 102) || underlined.inked(100, 103));

    MarkupItem box = item(MarkupItemKind::rectangle, {{-40, -40}, {40, 40}});
    box.style.hasShadow = true;
    box.style.lineWidth = 4;
    Sheet shadowed;
    // At scale 2 the box's right side is at pixel 180 and its 8 pixel stroke ends at 184, so the
    // pixel at 184 is the first one that only the shadow can darken.
    shadowed.draw(box, 2);
    // Right of and below the outline (at 180), the shadow darkens the sheet a little.
    const QColor beside = shadowed.at(184, 120);
    // The two limits keep the shadow visible yet clearly lighter than the black stroke.
    EXPECT_LT(beside.red(), 250);
    EXPECT_GT(beside.red(), 120);
    EXPECT_EQ(shadowed.at(12, 100), QColor(Qt::white)); // nothing up and to the left
}

TEST(MarkupPainter, ItemsOutsideTheVisibleAreaAreSkipped)
{
    const MarkupItem line = item(MarkupItemKind::line, {{-50, 0}, {50, 0}});
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QTransform t = QTransform::fromTranslate(100, 100);
    // The visible area is in view pixels. The line is drawn at row 100, below this area's end at
    // 50, so the item is left out.
    MarkupPainter::drawMarkup(painter, {line}, t, 1, QRectF(0, 0, 200, 50));
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white));
    // This area touches only the line's left end, from 50 to 60, yet the pixel at 100 is painted
    // too: the area decides which items are drawn and does not clip them.
    MarkupPainter::drawMarkup(painter, {line}, t, 1, QRectF(40, 90, 20, 20));
    EXPECT_NE(image.pixelColor(100, 100), QColor(Qt::white));
}
