// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PanelToggleButton.h"

#include "platform/SystemColors.h"
#include "platform/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillet {

namespace {
// Paints a button from its on flag and either a symbol or a text label. The setters store state
// and ask for a repaint; the paint handler picks the ink from the flag and applies it to whichever
// content is drawn. A click does not flip the flag here.
constexpr int symbolPoints = 15;
}

PanelToggleButton::PanelToggleButton(QSize box, QWidget* parent)
    : QAbstractButton(parent)
    , m_box(box)
{
    setFixedSize(box);
    setFocusPolicy(Qt::TabFocus);
}

void PanelToggleButton::setSymbol(const QString& name)
{
    m_symbol = name;
    m_icon = SymbolIcon::icon(name, symbolPoints);
    update();
}

void PanelToggleButton::setLabel(const QString& text, const QFont& font)
{
    setText(text);
    m_labelFont = font;
    update();
}

void PanelToggleButton::setOn(bool on)
{
    // An unchanged value causes no repaint, so an owner can call this on each refresh.
    if (on == m_on)
        return;
    m_on = on;
    update();
}

void PanelToggleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_on) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, 5, 5);
        painter.fillPath(shape, SystemColors::accent());
    }
    const QColor ink = m_on ? QColor(Qt::white) : SystemColors::label();
    // A loaded symbol wins over the label.
    if (!m_icon.isNull()) {
        // The symbol's own tint, replaced by the ink of this state.
        const qreal dpr = devicePixelRatioF();
        QPixmap glyph = m_icon.pixmap(QSize(symbolPoints, symbolPoints), dpr);
        {
            QPainter tint(&glyph);
            // SourceIn keeps the glyph's alpha and replaces its colour, so the filled rectangle
            // takes the symbol's shape.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(glyph.rect(), ink);
        }
        // In a 28×24 box the 15-point glyph starts at (6.5, 4.5).
        const QPointF topLeft((bounds.width() - symbolPoints) / 2, (bounds.height() - symbolPoints) / 2);
        painter.drawPixmap(topLeft, glyph);
    } else if (!text().isEmpty()) {
        painter.setFont(m_labelFont);
        painter.setPen(ink);
        painter.drawText(bounds, Qt::AlignCenter, text());
    }
    if (hasFocus()) {
        painter.setPen(QPen(SystemColors::accent(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

} // namespace quillet
