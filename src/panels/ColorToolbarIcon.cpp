// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ColorToolbarIcon.h"

#include "platform/SystemColors.h"
#include "panels/ColorSwatch.h"
#include "panels/PaintedIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {
constexpr qreal squareSide = 22;
constexpr qreal gap = 6;
// A 9-point semibold downward chevron.
constexpr qreal chevronWidth = 8;
constexpr qreal chevronHeight = 4.5;

// `centre` is the middle of the chevron's box. As y grows downward, the middle point at
// +chevronHeight / 2 is the tip.
void paintChevron(QPainter& painter, const QPointF& centre)
{
    QPainterPath path;
    path.moveTo(centre + QPointF(-chevronWidth / 2, -chevronHeight / 2));
    path.lineTo(centre + QPointF(0, chevronHeight / 2));
    path.lineTo(centre + QPointF(chevronWidth / 2, -chevronHeight / 2));
    painter.setPen(QPen(SystemColors::secondaryLabel(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}
} // namespace

QSize ColorToolbarIcon::size()
{
    // 22 + 6 + 8 + 2 = 38 wide. The extra 2 leave one point on either side of the chevron for its
    // round line ends, which reach 0.8 beyond the path. paint() relies on the same sum.
    return QSize(int(squareSide + gap + chevronWidth + 2), int(squareSide));
}

void ColorToolbarIcon::paint(QPainter& painter, const QPointF& topLeft) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(topLeft, QSizeF(squareSide, squareSide));
    const bool noColor = ColorSwatch::isNoColor(color);
    // Without a colour, the fill face keeps its faint outline around the slash, while the stroke
    // face shows the slash alone.
    if (isFill) {
        QColor outline = SystemColors::secondaryLabel();
        // Scales the alpha instead of setting it, so a translucent label colour stays
        // proportionally fainter.
        outline.setAlphaF(outline.alphaF() * 0.45f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(noColor ? QColor(Qt::transparent) : color);
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    } else if (!noColor) {
        // The outline lies inside the square, as a border.
        painter.setPen(QPen(color, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(2, 2, -2, -2), 3, 3);
    }
    if (noColor) {
        painter.save();
        painter.translate(square.center());
        painter.rotate(-45);
        // The slash reaches (11.5 + 1) / √2 ≈ 8.8 from the centre, within the half side of 11, so
        // it needs no clip.
        painter.fillRect(QRectF(-11.5, -1, 23, 2), SystemColors::red());
        painter.restore();
    }
    // With the face at the origin the chevron's centre is at 22 + 6 + 1 + 4 = 33, so it spans 29
    // to 37 of the 38 points.
    paintChevron(painter, QPointF(square.right() + gap + 1 + chevronWidth / 2, square.center().y()));
    painter.restore();
}

QIcon ColorToolbarIcon::icon() const
{
    return paintedIcon(size(), [this](QPainter& painter) { paint(painter, QPointF(0, 0)); });
}

} // namespace quillet
