// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/LineWidthRow.h"

#include "platform/SystemColors.h"
#include "platform/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillet {

namespace {
// Paints one choice of line width as a button: an optional check mark and a sample bar, centred
// together in the fixed row. The owner calls setShowsCheckmark, which repaints only on a change;
// clicks come from QAbstractButton.
constexpr double checkColumn = 13;
}

LineWidthRow::LineWidthRow(double lineWidth, QWidget* parent)
    : QAbstractButton(parent)
    , m_lineWidth(lineWidth)
{
    setFixedSize(rowSize);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("%1").arg(lineWidth));
}

// The floor affects only the drawing; lineWidth() keeps the exact value for comparison.
double LineWidthRow::barHeight() const
{
    return std::max(m_lineWidth, 1.0);
}

void LineWidthRow::setShowsCheckmark(bool shows)
{
    if (shows == m_showsCheckmark)
        return;
    m_showsCheckmark = shows;
    update();
}

void LineWidthRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double contentWidth = checkColumn + 6 + barWidth;
    // 13 + 6 + 72 makes 91, so in a row 105 wide left is 7: the mark covers 7 to 20 and the bar 26
    // to 98.
    const double left = (width() - contentWidth) / 2;
    if (isDown() || hasFocus()) {
        QColor hover = SystemColors::label();
        hover.setAlphaF(0.08);
        QPainterPath backing;
        backing.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(backing, hover);
    }
    if (m_showsCheckmark) {
        const QIcon check = SymbolIcon::icon(QStringLiteral("checkmark"), checkColumn);
        check.paint(&painter, QRect(qRound(left), (height() - 13) / 2, 13, 13));
    }
    const double h = barHeight();
    QPainterPath bar;
    bar.addRoundedRect(QRectF(left + checkColumn + 6, (height() - h) / 2, barWidth, h), h / 2, h / 2);
    painter.fillPath(bar, SystemColors::label());
}

} // namespace quillet
