// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/CompactColorPalette.h"

#include "platform/SystemColors.h"
#include "panels/ColorSwatch.h"

#include <QFrame>
#include <QPainter>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

constexpr int columnCount = 12;
constexpr int spacing = 2;
// Room around the cells for the selection rings, which reach 3 points outside a cell.
constexpr int ringMargin = 3;
// 12 × 20 + 11 × 2 = 262 points, without the ring margins.
constexpr int gridWidth = columnCount * ColorSwatch::side + (columnCount - 1) * spacing;

// The cells and, over them, the rings of the selected ones.
class CellArea : public QWidget {
public:
    using QWidget::QWidget;
    // Assigned once all grids are built; SelectionRings walks it at each paint.
    QList<ColorSwatch*> swatches;
};

// A transparent overlay, the size of the cell area and raised above the swatches. It sits at the
// area's origin, so a swatch's geometry can be used unchanged as the ring's position. A swatch
// whose selection changes updates the area, which repaints this overlay too.
class SelectionRings : public QWidget {
public:
    SelectionRings(CellArea* area)
        : QWidget(area)
        , area(area)
    {
        // The overlay covers every cell, so without this it would take the clicks meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (ColorSwatch* swatch : area->swatches)
            if (swatch->isSelected())
                ColorSwatch::paintSelectionRing(painter, QRectF(swatch->geometry()));
    }

private:
    CellArea* area;
};

} // namespace

// Decides which cells are ringed. An invalid colour matches only another invalid one, not the
// transparent cell, although isNoColor accepts both; that is why validity is tested first.
bool colorsMatch(const QColor& a, const QColor& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    // Colours too transparent to see match whatever their red, green and blue are.
    if (ColorSwatch::isNoColor(a) && ColorSwatch::isNoColor(b))
        return true;
    // The spectrum cells are built as HSV, so both sides are brought to RGB before their channels
    // are compared.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    // In 8-bit steps a difference of 3 (0.0118) still matches and one of 4 (0.0157) does not.
    constexpr float tolerance = 0.015f;
    return std::abs(x.redF() - y.redF()) < tolerance && std::abs(x.greenF() - y.greenF()) < tolerance
        && std::abs(x.blueF() - y.blueF()) < tolerance && std::abs(x.alphaF() - y.alphaF()) < tolerance;
}

const QList<double>& CompactColorPalette::hues()
{
    // One hue per grid column: the count must stay equal to columnCount, or the rows of the
    // spectrum would wrap out of line.
    static const QList<double> values{0.53, 0.60, 0.67, 0.75, 0.84, 0.94, 0.02, 0.07, 0.12, 0.17, 0.23, 0.30};
    return values;
}

QList<QColor> CompactColorPalette::commonColors()
{
    return {SystemColors::red(),    SystemColors::orange(), SystemColors::yellow(), SystemColors::green(),
            SystemColors::cyan(),   SystemColors::blue(),   SystemColors::purple(), SystemColors::pink(),
            SystemColors::brown(),  QColor::fromRgbF(2.f / 3, 2.f / 3, 2.f / 3), QColor::fromRgbF(1.f / 3, 1.f / 3, 1.f / 3),
            QColor(0, 0, 0)};
}

QList<QColor> CompactColorPalette::grayscale()
{
    // The transparent no-colour cell and eleven greys, from 0.96 down to 0.96 - 0.88 = 0.08, fill
    // exactly one row of twelve.
    QList<QColor> colors{QColor(0, 0, 0, 0)};
    for (int i = 0; i <= 10; ++i) {
        const float white = 0.96f - 0.088f * float(i);
        colors.append(QColor::fromRgbF(white, white, white));
    }
    return colors;
}

QList<QColor> CompactColorPalette::spectrum()
{
    QList<QColor> colors;
    for (int row = 0; row < 8; ++row) {
        // Rows go from dark and vivid to light and pale: row 0 has saturation 0.88 and brightness
        // 0.5, row 7 has 0.355 and 0.976.
        const double saturation = std::max(0.88 - 0.075 * row, 0.28);
        const double brightness = std::min(std::max(0.5 + 0.068 * row, 0.30), 1.0);
        for (double hue : hues())
            colors.append(QColor::fromHsvF(float(hue), float(saturation), float(brightness)));
    }
    return colors;
}

CompactColorPalette::CompactColorPalette(ColorBinding color, std::function<void()> onShowColors, QWidget* parent)
    : Popover(parent)
    , m_color(std::move(color))
    , m_onShowColors(std::move(onShowColors))
{
    setFixedWidth(paletteWidth);
    auto* column = new QVBoxLayout(this);
    // The cell area carries the rings' margin itself, so the cells sit 12 points in vertically;
    // the 12 columns are wider than the 258 points inside the padding and overhang it evenly.
    const int sideMargin = (paletteWidth - gridWidth) / 2 - ringMargin;
    column->setContentsMargins(sideMargin, 12 - ringMargin, sideMargin, 12);
    column->setSpacing(0);

    auto* cells = new CellArea(this);
    // Set before the grids are built, because colorGrid makes its swatches children of m_cells.
    m_cells = cells;
    int top = ringMargin;
    // Each grid returns its height, which places the next one 4 points below. The tops are 3, 27
    // and 51, and the last grid ends at 51 + 174 = 225, so the area is 228 high.
    top += colorGrid(commonColors(), top) + 4;
    top += colorGrid(grayscale(), top) + 4;
    top += colorGrid(spectrum(), top);
    // Copied only now, as the colorGrid calls above fill m_swatches.
    cells->swatches = m_swatches;
    cells->setFixedSize(gridWidth + 2 * ringMargin, top + ringMargin);
    auto* rings = new SelectionRings(cells);
    // The area must already have its fixed size here, since no layout resizes the overlay later.
    rings->setGeometry(cells->rect());
    rings->raise();
    column->addWidget(cells, 0, Qt::AlignHCenter);

    // The ring margin below the last cells already supplies 3 of the 4 points under the grid,
    // leaving 1 + 6 to add.
    column->addSpacing(4 - ringMargin + 6);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* dividerRow = new QHBoxLayout;
    // Added to the column's own side margin, this puts the divider 12 points in from each edge.
    dividerRow->setContentsMargins(12 - sideMargin, 0, 12 - sideMargin, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);
    column->addSpacing(6 + 4);

    m_showColors = new QPushButton(QStringLiteral("显示颜色…"), this);
    QFont small = m_showColors->font();
    small.setPixelSize(11);
    m_showColors->setFont(small);
    m_showColors->setAutoDefault(false);
    column->addWidget(m_showColors, 0, Qt::AlignHCenter);
    connect(m_showColors, &QPushButton::clicked, this, [this] {
        if (m_onShowColors)
            m_onShowColors();
    });

    refreshSelection();
}

// Places the colours row by row from `top` and returns the height used, without a trailing gap.
// With a pitch of 22, index 13 lands in column 1 of row 1, at x = 3 + 22 = 25 and y = top + 22.
// The list must hold at least one colour, as zero rows would give -2.
int CompactColorPalette::colorGrid(const QList<QColor>& colors, int top)
{
    const int pitch = ColorSwatch::side + spacing;
    for (int index = 0; index < colors.size(); ++index) {
        const QColor cellColor = colors[index];
        auto* swatch = new ColorSwatch(cellColor, m_cells);
        swatch->move(ringMargin + (index % columnCount) * pitch, top + (index / columnCount) * pitch);
        // The colour is captured by value because `colors` is gone by the time of a click. The
        // selection is then read back through the binding, so the ring shows what was stored and
        // not merely what was clicked.
        connect(swatch, &ColorSwatch::clicked, this, [this, cellColor] {
            if (m_color.set)
                m_color.set(cellColor);
            refreshSelection();
        });
        m_swatches.append(swatch);
    }
    // Rounds up to whole rows: 12 colours take one row, 13 would take two, and the spectrum's 96
    // take eight.
    const int rows = (int(colors.size()) + columnCount - 1) / columnCount;
    return rows * pitch - spacing;
}

// Each cell is compared on its own, so cells of nearly equal colour can be ringed together.
// Without a getter the current colour is invalid and no valid cell matches it.
void CompactColorPalette::refreshSelection()
{
    const QColor current = m_color.get ? m_color.get() : QColor();
    for (ColorSwatch* swatch : m_swatches)
        swatch->setSelected(colorsMatch(current, swatch->color()));
}

void CompactColorPalette::showEvent(QShowEvent* event)
{
    // The bound colour may have changed while the palette was hidden, so the rings are brought up
    // to date at each showing.
    refreshSelection();
    Popover::showEvent(event);
}

} // namespace quillet
