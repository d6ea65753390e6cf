// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ColorSwatch.h"
#include "panels/ColorToolbarIcon.h"
#include "panels/CompactColorPalette.h"
#include "panels/LineStyleToolbarIcon.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// A colour held by the test, bound to a palette.
struct HeldColor {
    QColor value;
    int writes = 0;
    // Both functions capture this object by address, so it must stay in place and outlive the
    // palette; the tests declare it first for that reason. Only writes made through the binding
    // are counted, not a test's own assignments to the value.
    ColorBinding binding()
    {
        return {[this] { return value; }, [this](const QColor& c) {
                    value = c;
                    ++writes;
                }};
    }
};

QList<int> selectedIndices(const CompactColorPalette& palette)
{
    // Collects every marked cell instead of stopping at the first, so a mark too many makes the
    // comparison fail.
    QList<int> indices;
    for (int i = 0; i < palette.swatches().size(); ++i)
        if (palette.swatches()[i]->isSelected())
            indices.append(i);
    return indices;
}

// The swatches form one flat list: 0 to 11 are the common colours, 12 to 23 the greys and 24 to
// 119 the spectrum. The first grey cell, index 12, is the one for no colour.
constexpr int greyRow = 12;
constexpr int spectrumStart = 24;

QImage rendered(const QSize& size, const std::function<void(QPainter&)>& paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so an alpha of 0 in a checked pixel means that nothing was painted
    // there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter);
    return image;
}

bool isRed(QColor c)
{
    // Uses ranges instead of an exact colour, so a slash pixel softened by antialiasing or drawn
    // in another shade of red still counts.
    return c.alpha() > 200 && c.red() > 200 && c.green() < 120 && c.blue() < 120;
}

} // namespace

TEST(CompactColorPalette, RowsFollowTheirFormulas)
{
    HeldColor held;
    CompactColorPalette palette(held.binding(), {});
    ASSERT_EQ(palette.swatches().size(), 120) << "12 common, 12 greys, 96 spectrum";
    EXPECT_EQ(palette.width(), 282);

    const QList<QColor> common = CompactColorPalette::commonColors();
    ASSERT_EQ(common.size(), 12);
    EXPECT_EQ(common.last(), QColor(0, 0, 0));

    const QList<QColor> greys = CompactColorPalette::grayscale();
    ASSERT_EQ(greys.size(), 12);
    // The grey row starts with a fully transparent cell and ends at 0.08, not at black; black is
    // already the last of the common colours.
    EXPECT_EQ(greys[0].alpha(), 0);
    EXPECT_NEAR(greys[1].redF(), 0.96, 0.002);
    EXPECT_NEAR(greys[11].redF(), 0.08, 0.002);

    const QList<QColor> spectrum = CompactColorPalette::spectrum();
    ASSERT_EQ(spectrum.size(), 96);
    // The cells shown: one column per hue, from cyan round the circle to green.
    const double hues[] = {0.53, 0.60, 0.67, 0.75, 0.84, 0.94, 0.02, 0.07, 0.12, 0.17, 0.23, 0.30};
    struct Row { int row; double saturation, brightness; };
    // Checks the first and the last of the eight rows (96 / 12); the number is a row within the
    // spectrum. Row 7, column 11 gives 24 + 7 × 12 + 11 = 119, the last swatch.
    for (const Row& row : {Row{0, 0.88, 0.5}, Row{7, 0.355, 0.976}}) {
        for (int column = 0; column < 12; ++column) {
            const QColor c = palette.swatches()[spectrumStart + row.row * 12 + column]->color();
            EXPECT_NEAR(c.hsvSaturationF(), row.saturation, 0.003) << row.row << "," << column;
            EXPECT_NEAR(c.valueF(), row.brightness, 0.003) << row.row << "," << column;
            EXPECT_NEAR(c.hsvHueF(), hues[column], 0.003) << row.row << "," << column;
        }
    }

    // The swatches are the three lists in order, and only the no-colour cell says so.
    EXPECT_EQ(palette.swatches()[11]->color(), common.last());
    EXPECT_EQ(palette.swatches()[spectrumStart + 95]->color(), spectrum.last());
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ(palette.swatches()[i]->toolTip(), i == greyRow ? QStringLiteral("无颜色") : QStringLiteral("选择颜色"))
            << i;
}

TEST(CompactColorPalette, ColorsMatchWithinToleranceInOneRGBSpace)
{
    const QColor base = QColor::fromRgbF(0.5f, 0.4f, 0.3f);
    struct Case { const char* name; QColor a, b; bool match; };
    // The cases put the tolerance between 0.01 and 0.02 for each part, alpha included. Two rules
    // go beyond that. Nearly transparent colours, here alpha 0 and 1 / 255, count as the same even
    // when one is black and the other white. An invalid colour reads as 0, 0, 0, so comparing the
    // parts alone would make it equal to black.
    const Case cases[] = {
        {"0.01 off in red", base, QColor::fromRgbF(0.51f, 0.4f, 0.3f), true},
        {"0.02 off in red", base, QColor::fromRgbF(0.52f, 0.4f, 0.3f), false},
        {"0.01 off in alpha", base, QColor::fromRgbF(0.5f, 0.4f, 0.3f, 0.99f), true},
        {"0.02 off in alpha", base, QColor::fromRgbF(0.5f, 0.4f, 0.3f, 0.98f), false},
        {"the same colour given in HSV", base, base.toHsv(), true},
        {"black and the darkest grey", QColor(0, 0, 0), CompactColorPalette::grayscale().last(), false},
        {"two kinds of no colour", QColor(0, 0, 0, 0), QColor(255, 255, 255, 1), true},
        {"no colour and black", QColor(0, 0, 0, 0), QColor(0, 0, 0), false},
        {"an invalid colour and black", QColor(), QColor(0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colorsMatch(c.a, c.b), c.match) << c.name;
        // Compared the other way round as well, since the result must not depend on which colour
        // comes first.
        EXPECT_EQ(colorsMatch(c.b, c.a), c.match) << c.name;
    }
}

TEST(CompactColorPalette, MarksEveryMatchingCellAndOnlyThose)
{
    HeldColor held{QColor(0, 0, 0)};
    CompactColorPalette palette(held.binding(), {});
    EXPECT_EQ(selectedIndices(palette), QList<int>{11}) << "black is not the 0.08 grey";

    // Assigning the value directly tells the palette nothing. The marks only change when
    // refreshSelection() reads the binding again.
    held.value = QColor(0, 0, 0, 0);
    palette.refreshSelection();
    EXPECT_EQ(selectedIndices(palette), QList<int>{greyRow});

    // A colour picked in the colour dialog 0.01 away from a spectrum cell still marks it.
    const QColor cell = CompactColorPalette::spectrum()[30];
    // Keeps the shifted part within 1, because fromRgbF() does not accept larger values here as
    // ordinary colours. The next step uses a shift of 0.02, which is outside the tolerance, and no
    // neighbouring cell may be marked in its place.
    held.value = QColor::fromRgbF(cell.redF(), cell.greenF(), std::min(1.f, cell.blueF() + 0.01f));
    palette.refreshSelection();
    EXPECT_EQ(selectedIndices(palette), QList<int>{spectrumStart + 30});
    held.value = QColor::fromRgbF(cell.redF(), cell.greenF(), std::min(1.f, cell.blueF() + 0.02f));
    palette.refreshSelection();
    EXPECT_TRUE(selectedIndices(palette).isEmpty());
}

TEST(CompactColorPalette, ClickingACellWritesItKeepsThePaletteOpenAndMovesTheMark)
{
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("填充颜色"), &window);
    window.resize(300, 100);
    window.show();
    // The button's position on the screen is compared below, so the window has to be really shown
    // before the palette is placed against it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    HeldColor held{QColor(0, 0, 0)};
    int shown = 0;
    CompactColorPalette palette(held.binding(), [&] { ++shown; }, &window);
    palette.showBelow(button);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
    // The top of the palette may not lie above the lower edge of the button, both taken in screen
    // coordinates.
    EXPECT_GE(palette.geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());

    ColorSwatch* red = palette.swatches()[0];
    QTest::mouseClick(red, Qt::LeftButton, {}, red->rect().center());
    EXPECT_EQ(held.value, CompactColorPalette::commonColors()[0]);
    // Choosing a colour does not close the palette, so the second click below can use the same
    // one.
    EXPECT_TRUE(palette.isVisible());
    EXPECT_EQ(selectedIndices(palette), QList<int>{0});

    ColorSwatch* clear = palette.swatches()[greyRow];
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    EXPECT_EQ(held.value.alpha(), 0);
    EXPECT_EQ(selectedIndices(palette), QList<int>{greyRow});
    // One write for each of the two clicks: moving the mark afterwards does not write the colour
    // again.
    EXPECT_EQ(held.writes, 2);

    QTest::mouseClick(palette.showColorsButton(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);

    // A spy counts only from its creation, so the single signal below belongs to the Escape key.
    QSignalSpy dismissed(&palette, &Popover::dismissed);
    QTest::keyClick(&palette, Qt::Key_Escape);
    EXPECT_FALSE(palette.isVisible());
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(ColorToolbarIcon, DrawsTheFillSquareTheStrokeOutlineAndTheSlashForNoColour)
{
    const QSize size = ColorToolbarIcon::size();
    const QImage clearFill
        = rendered(size, [](QPainter& p) { ColorToolbarIcon(QColor(0, 0, 0, 0), true).paint(p, QPointF(0, 0)); });
    // Both pixels are needed: red at the centre proves the slash, and the empty one beside it
    // proves that no colour is drawn as a transparent square, not a white one.
    EXPECT_TRUE(isRed(clearFill.pixelColor(11, 11))) << "the slash crosses the centre";
    EXPECT_EQ(clearFill.pixelColor(6, 6).alpha(), 0) << "off the slash the square is empty";

    const QColor blue(0, 122, 255);
    const QImage blueFill = rendered(size, [&](QPainter& p) { ColorToolbarIcon(blue, true).paint(p, QPointF(0, 0)); });
    EXPECT_EQ(blueFill.pixelColor(6, 6), blue);
    EXPECT_EQ(blueFill.pixelColor(11, 11), blue);

    const QImage blueStroke
        = rendered(size, [&](QPainter& p) { ColorToolbarIcon(blue, false).paint(p, QPointF(0, 0)); });
    // Read from left to right along the middle row: x = 2 lies in the outline, x = 5 is already
    // past it, and x = 11 is the empty centre.
    EXPECT_EQ(blueStroke.pixelColor(2, 11), blue) << "a 4-point outline";
    EXPECT_EQ(blueStroke.pixelColor(5, 11).alpha(), 0);
    EXPECT_EQ(blueStroke.pixelColor(11, 11).alpha(), 0) << "the stroke icon is not filled";

    // The chevron sits to the right of the square.
    bool chevron = false;
    // One inked pixel anywhere in this range of row 11 is enough, so the test does not fix the
    // chevron's shape or exact place.
    for (int x = 28; x < size.width(); ++x)
        chevron = chevron || clearFill.pixelColor(x, 11).alpha() > 0;
    EXPECT_TRUE(chevron);
}

TEST(ColorSwatch, NoColourIsWhiteWithASlash)
{
    const QImage clear = rendered(QSize(20, 20), [](QPainter& p) {
        ColorSwatch::paintFace(p, QRectF(0, 0, 20, 20), QColor(0, 0, 0, 0));
    });
    EXPECT_TRUE(isRed(clear.pixelColor(9, 10)));
    // Unlike the toolbar icon, the swatch has a white face behind its slash.
    EXPECT_EQ(clear.pixelColor(5, 5), QColor(Qt::white));
}

TEST(LineStyleToolbarIcon, ThreeCapsulesGrowingDownwards)
{
    const QImage icon = rendered(LineStyleToolbarIcon::size(), [](QPainter& p) { LineStyleToolbarIcon::paint(p, {}); });
    EXPECT_EQ(icon.size(), QSize(21, 18));
    // Count the inked rows along the middle of the capsules.
    int inkedRows = 0;
    // Column 10 runs through the middle of all three capsules, away from their rounded ends. A row
    // counts when its pixel is more than about half covered, so faint edges are left out; 12 is
    // the sum of the three heights.
    for (int y = 0; y < icon.height(); ++y)
        inkedRows += icon.pixelColor(10, y).alpha() > 128 ? 1 : 0;
    EXPECT_EQ(inkedRows, 12);
    // The icon is 21 wide and the capsules cover x = 0 to 18, so the last column stays empty.
    EXPECT_EQ(icon.pixelColor(20, 9).alpha(), 0) << "19 wide, leading-aligned";
}
