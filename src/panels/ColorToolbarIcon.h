// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The face of the stroke and fill colour buttons: a 22 × 22 rounded square (filled for the
// fill colour, a 4-point outline in the colour for the stroke; a red slash for no colour) and a
// small chevron. A value drawn on demand, on the main thread (it reads the application palette).

#include <QColor>
#include <QIcon>
#include <QSize>

class QPainter;

namespace quillet {

class ColorToolbarIcon {
public:
    ColorToolbarIcon(const QColor& color, bool isFill)
        : color(color)
        , isFill(isFill)
    {
    }

    QColor color;
    bool isFill;

    static QSize size();
    void paint(QPainter& painter, const QPointF& topLeft) const;
    // Normal and high-density pixmaps of the face.
    QIcon icon() const;
};

} // namespace quillet
