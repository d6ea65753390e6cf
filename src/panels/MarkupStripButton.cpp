// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/MarkupStripButton.h"

#include "platform/SystemColors.h"
#include "platform/SymbolIcon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {
// Draws a flat button in layers: backing, then label or icon face, then chevron, then focus ring.
// The setters store the content and ask for a repaint, and paintEvent measures it anew each time,
// so face and chevron stay centred as a group whatever was set last. setSymbol and setHighlighted
// return early when nothing changes, which keeps repeated calls from an owner's refresh cheap.
constexpr double chevronPoints = 8;
}

MarkupStripButton::MarkupStripButton(QSize size, QWidget* parent)
    : QAbstractButton(parent)
    , m_size(size)
{
    setFixedSize(size);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void MarkupStripButton::setSymbol(const QString& name, qreal pointSize)
{
    // Both the name and the rounded size must match to skip the work; a call that changes only the
    // size still builds a new icon.
    if (name == m_symbol && m_faceSize == QSize(qRound(pointSize), qRound(pointSize)))
        return;
    m_symbol = name;
    m_face = SymbolIcon::icon(name, pointSize);
    m_faceSize = QSize(qRound(pointSize), qRound(pointSize));
    update();
}

void MarkupStripButton::setFace(const QIcon& face, QSize size)
{
    // Without clearing the name, a later setSymbol with the earlier name and size could return
    // early and leave this face showing.
    m_symbol.clear();
    m_face = face;
    m_faceSize = size;
    update();
}

void MarkupStripButton::setLabel(const QString& text, const QFont& font)
{
    m_label = text;
    m_labelFont = font;
    update();
}

void MarkupStripButton::setChevron(Chevron chevron)
{
    m_chevron = chevron;
    m_chevronIcon = chevron == Chevron::none ? QIcon() : SymbolIcon::icon(QStringLiteral("chevron.down"), chevronPoints);
    update();
}

void MarkupStripButton::setHighlighted(bool highlighted, double backingOpacity)
{
    if (highlighted == m_highlighted && backingOpacity == m_backingOpacity)
        return;
    m_highlighted = highlighted;
    m_backingOpacity = backingOpacity;
    update();
}

void MarkupStripButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QColor accent = SystemColors::accent();
    // The highlight wins over the pressed look, so pressing a highlighted button leaves its
    // backing unchanged.
    if (m_highlighted) {
        QColor backing = accent;
        backing.setAlphaF(m_backingOpacity);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 6, 6);
        painter.fillPath(shape, backing);
    } else if (isDown()) {
        QColor pressed = SystemColors::label();
        pressed.setAlphaF(0.08);
        QPainterPath shape;
        shape.addRoundedRect(bounds, 6, 6);
        painter.fillPath(shape, pressed);
    }

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QIcon::State state = m_highlighted ? QIcon::On : QIcon::Off;
    const double gap = m_chevron == Chevron::menu ? 3 : 2;
    const double chevronWidth = m_chevron == Chevron::none ? 0 : chevronPoints;
    QFontMetricsF metrics(m_labelFont);
    const double faceWidth = m_label.isEmpty() ? m_faceSize.width() : metrics.horizontalAdvance(m_label);
    const double contentWidth = faceWidth + (chevronWidth > 0 ? gap + chevronWidth : 0);
    // A 15-point symbol with a menu chevron is 15 + 3 + 8 = 26 wide; in a 38-wide button x is 6
    // and the chevron starts at 24.
    double x = (bounds.width() - contentWidth) / 2;

    // A label takes precedence: a face set as well is not drawn.
    if (!m_label.isEmpty()) {
        painter.setFont(m_labelFont);
        painter.setPen(m_highlighted ? accent : SystemColors::label());
        painter.drawText(QRectF(x, 0, faceWidth, bounds.height()), Qt::AlignCenter, m_label);
    } else if (!m_face.isNull()) {
        const QRect faceRect(qRound(x), qRound((bounds.height() - m_faceSize.height()) / 2), m_faceSize.width(),
                             m_faceSize.height());
        m_face.paint(&painter, faceRect, Qt::AlignCenter, mode, state);
    }
    if (chevronWidth > 0) {
        const QRect chevronRect(qRound(x + faceWidth + gap), qRound((bounds.height() - chevronPoints) / 2),
                                qRound(chevronPoints), qRound(chevronPoints));
        m_chevronIcon.paint(&painter, chevronRect, Qt::AlignCenter, mode, state);
    }
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1-wide pen inside the widget; on the edge itself its
        // outer half would be clipped.
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}

} // namespace quillet
