// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The face of the line style button: three capsules 19 wide and 2, 4 and 6 high in the text
// colour, in a 21 × 18 frame. Drawn on demand.

#include <QIcon>
#include <QSize>

class QPainter;

namespace quillet {

class LineStyleToolbarIcon {
public:
    static QSize size() { return QSize(21, 18); }
    static void paint(QPainter& painter, const QPointF& topLeft);
    static QIcon icon();
};

} // namespace quillet
