#include "views/EmptyStateView.h"

#include "markup/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

namespace quillet {

namespace {
constexpr qreal symbolSize = 48;
constexpr qreal spacing = 12;

// The document-in-a-viewfinder symbol, drawn into a square of the given size.
void drawDocumentViewfinder(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    QPen pen(color, box.width() / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal corner = box.width() * 0.22;
    const QRectF frame = box.adjusted(pen.widthF(), pen.widthF(), -pen.widthF(), -pen.widthF());
    const QPointF tl = frame.topLeft(), tr = frame.topRight(), bl = frame.bottomLeft(), br = frame.bottomRight();
    painter.drawPolyline(QPolygonF{tl + QPointF(0, corner), tl, tl + QPointF(corner, 0)});
    painter.drawPolyline(QPolygonF{tr - QPointF(corner, 0), tr, tr + QPointF(0, corner)});
    painter.drawPolyline(QPolygonF{bl - QPointF(0, corner), bl, bl + QPointF(corner, 0)});
    painter.drawPolyline(QPolygonF{br - QPointF(corner, 0), br, br - QPointF(0, corner)});
    const QRectF page(box.center().x() - box.width() * 0.2, box.center().y() - box.height() * 0.27,
                      box.width() * 0.4, box.height() * 0.54);
    QPainterPath sheet;
    const qreal fold = page.width() * 0.3;
    sheet.moveTo(page.topLeft());
    sheet.lineTo(page.topRight() - QPointF(fold, 0));
    sheet.lineTo(page.topRight() + QPointF(0, fold));
    sheet.lineTo(page.bottomRight());
    sheet.lineTo(page.bottomLeft());
    sheet.closeSubpath();
    painter.drawPath(sheet);
    painter.restore();
}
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
    const qreal top = (height() - total) / 2;
    drawDocumentViewfinder(painter, QRectF((width() - symbolSize) / 2, top, symbolSize, symbolSize), secondary);
    painter.setPen(secondary);
    painter.drawText(QRectF(0, top + symbolSize + spacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
                     text());
}

} // namespace quillet
