// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ColorSwatch.h"

#include "platform/SystemColors.h"

#include <QPainter>

namespace quillet {

ColorSwatch::ColorSwatch(const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    // The tooltip text also serves as the accessible name, so it has to be set first.
    setToolTip(isNoColor(color) ? QStringLiteral("无颜色") : QStringLiteral("选择颜色"));
    setAccessibleName(toolTip());
}

void ColorSwatch::setSelected(bool selected)
{
    // The palette calls this on every cell at each refresh; returning early limits repaints to
    // cells whose state changed.
    if (m_isSelected == selected)
        return;
    m_isSelected = selected;
    // The ring is drawn by the grid around the cell.
    if (parentWidget())
        parentWidget()->update();
}

// Paints in the caller's coordinates and restores the painter afterwards. The border comes last,
// so it lies over both the fill and the slash.
void ColorSwatch::paintFace(QPainter& painter, const QRectF& square, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const bool noColor = isNoColor(color);
    painter.fillRect(square, noColor ? QColor(Qt::white) : color);
    if (noColor) {
        painter.save();
        // In a 20-point square the slash's corners reach (13.5 + 0.75) / √2 ≈ 10.08 from the
        // centre, just past the edge at 10, and the clip trims them.
        painter.setClipRect(square);
        painter.translate(square.center());
        painter.rotate(-45);
        painter.fillRect(QRectF(-13.5, -0.75, 27, 1.5), SystemColors::red());
        painter.restore();
    }
    painter.setPen(QPen(SystemColors::secondaryLabel(), 0.7));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.7 pen width, so the line's outer edge meets the edge of the square.
    painter.drawRect(square.adjusted(0.35, 0.35, -0.35, -0.35));
    painter.restore();
}

void ColorSwatch::paintSelectionRing(QPainter& painter, const QRectF& square)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SystemColors::accent(), 2));
    painter.setBrush(Qt::NoBrush);
    // Centred 2 points outside the square: the ring spans 1 to 3 points out.
    painter.drawRect(square.adjusted(-2, -2, 2, 2));
    painter.restore();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintFace(painter, QRectF(rect()), m_color);
}

} // namespace quillet
