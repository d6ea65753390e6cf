// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/EmptyStateView.h"

#include "platform/SystemColors.h"
#include "platform/SymbolIcon.h"

#include <QPainter>

namespace quillet {

namespace {
// Draws a full-area button by hand: a symbol with one line of text beneath it, centred as a group.
// The targeted flag picks the wording through line(), which is stored as the button's text, and
// painting reads back both the flag and that text. A change of the flag therefore has to refresh
// the text as well as the pixels.
constexpr qreal symbolSize = 48;
constexpr qreal spacing = 12;
} // namespace

EmptyStateView::EmptyStateView(QWidget* parent)
    : QAbstractButton(parent)
{
    setToolTip(QStringLiteral("打开 PDF 或图片"));
    setAccessibleName(QStringLiteral("打开 PDF 或图片"));
    setAccessibleDescription(QStringLiteral("选择要打开的 PDF 或图片"));
    setText(line());
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QString EmptyStateView::line() const
{
    return m_targeted ? QStringLiteral("松开以打开文件") : QStringLiteral("拖入 PDF 或图片，或点击“打开”");
}

void EmptyStateView::setTargeted(bool targeted)
{
    // Repeated calls with the same state stop here, without a repaint.
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    setText(line());
    update();
}

QSize EmptyStateView::sizeHint() const
{
    return {320, 200};
}

void EmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_targeted) {
        QColor tint = SystemColors::accent();
        tint.setAlphaF(0.1);
        painter.fillRect(rect(), tint);
    }
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QFontMetricsF metrics(font());
    const qreal textHeight = metrics.height();
    const qreal total = symbolSize + spacing + textHeight;
    // With a height of 200 and a text height of 20, total is 80, so the symbol starts at 60 and
    // the text at 60 + 48 + 12 = 120.
    const qreal top = (height() - total) / 2;
    SymbolIcon::paint(painter, QRectF((width() - symbolSize) / 2, top, symbolSize, symbolSize),
                      QStringLiteral("doc.viewfinder"), secondary);
    painter.setPen(secondary);
    painter.drawText(QRectF(0, top + symbolSize + spacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

} // namespace quillet
