// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One annotation. Points are in image space: origin at the image centre, y down, nominal units.

#include "markup/MarkupItemKind.h"
#include "markup/MarkupStyle.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace quillet {

struct MarkupItem {
    // Longer text is cut when it comes from outside (a pasted record); one line of this is far
    // wider than any image.
    static constexpr qsizetype maximumTextLength = 10000;

    MarkupItemKind kind = MarkupItemKind::draw;
    QList<QPointF> points;
    QString text;
    MarkupStyle style;
    double rotation = 0; // radians, clockwise on screen; text and note only

    bool operator==(const MarkupItem&) const = default;

    // The rectangle spanned by the first two points of a rectangle or ellipse, in any order.
    QRectF spannedRect() const
    {
        if (points.isEmpty())
            return {};
        const QPointF a = points.first();
        const QPointF b = points.size() > 1 ? points[1] : a;
        return QRectF(a, b).normalized();
    }
};

} // namespace quillet
