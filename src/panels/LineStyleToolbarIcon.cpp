// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/LineStyleToolbarIcon.h"

#include "platform/SystemColors.h"
#include "panels/PaintedIcon.h"

#include <QPainter>

namespace quillet {

// Draws three solid capsules under each other and wraps the drawing in an icon. With topLeft at y
// 0 the bars cover 1 to 3, 5 to 9 and 11 to 17; a corner radius of half the height rounds their
// ends fully.
void LineStyleToolbarIcon::paint(QPainter& painter, const QPointF& topLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::label());
    // 2 + 4 + 6 high and two 2-point gaps make 16, centred in the 18-point frame.
    qreal y = topLeft.y() + 1;
    for (qreal height : {2.0, 4.0, 6.0}) {
        painter.drawRoundedRect(QRectF(topLeft.x(), y, 19, height), height / 2, height / 2);
        y += height + 2;
    }
    painter.restore();
}

QIcon LineStyleToolbarIcon::icon()
{
    return paintedIcon(size(), [](QPainter& painter) { paint(painter, QPointF(0, 0)); });
}

} // namespace quillet
