// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PaintedIcon.h"

#include <QPainter>
#include <QPixmap>

namespace quillet {

// Runs one drawing callback per pixel ratio, in the same logical coordinates each time.
QIcon paintedIcon(const QSize& size, const std::function<void(QPainter&)>& paint)
{
    QIcon result;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(size * ratio);
        // At ratio 2, a 12×12 size gives 24×24 pixels still addressed as 12×12.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace quillet
