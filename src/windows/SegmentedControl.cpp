// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SegmentedControl.h"

#include "platform/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QToolButton>

namespace quillet {

namespace {
// Builds a row of equal tool buttons and paints one rounded outline with dividers around them, so
// they read as a single control. A button's click runs through click(), which publishes the index
// while listeners of activated run. The tracking mode decides whether the buttons can hold a
// checked state; the buttons themselves store it. Methods that take an index look it up through
// segment(), which yields null out of range, so a bad index changes nothing and reads as false.
constexpr int segmentHeight = 24;
} // namespace

SegmentedControl::SegmentedControl(const QStringList& symbols, qreal pointSize, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A control wider than its segments keeps them together in the middle.
    layout->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < symbols.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        // Each segment is a stop of the keyboard's way through the toolbar.
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedSize(segmentWidth, segmentHeight);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        layout->addWidget(button);
        m_segments.append(button);
        setSymbol(i, symbols[i], pointSize);
        // The index is captured by value and stays right because segments are only appended here
        // and never reordered.
        connect(button, &QToolButton::clicked, this, [this, i] { click(i); });
    }
    setFixedSize(segmentWidth * int(symbols.size()), segmentHeight);
}

void SegmentedControl::setSymbol(int index, const QString& symbol, qreal pointSize)
{
    QToolButton* button = segment(index);
    if (!button)
        return;
    button->setIcon(SymbolIcon::icon(symbol, pointSize));
    button->setIconSize(QSize(qRound(pointSize), qRound(pointSize)));
    // Drawn only if the symbol had no drawing.
    button->setText(symbol);
}

void SegmentedControl::setSegmentToolTip(int index, const QString& toolTip)
{
    QToolButton* button = segment(index);
    if (!button)
        return;
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
}

void SegmentedControl::setTracking(Tracking tracking)
{
    m_tracking = tracking;
    for (QToolButton* button : m_segments) {
        // A checkable button flips its own state before it emits clicked, so a listener of
        // activated already reads the new selection through isSelected().
        button->setCheckable(tracking == Tracking::selectAny);
        if (tracking == Tracking::momentary)
            button->setChecked(false);
    }
}

void SegmentedControl::setSegmentEnabled(int index, bool enabled)
{
    if (QToolButton* button = segment(index))
        button->setEnabled(enabled);
}

bool SegmentedControl::isSegmentEnabled(int index) const
{
    QToolButton* button = segment(index);
    return button && button->isEnabled();
}

void SegmentedControl::setSelected(int index, bool selected)
{
    QToolButton* button = segment(index);
    if (!button || m_tracking == Tracking::momentary)
        return;
    button->setChecked(selected);
}

bool SegmentedControl::isSelected(int index) const
{
    QToolButton* button = segment(index);
    return button && button->isChecked();
}

QList<int> SegmentedControl::segmentWidths() const
{
    QList<int> widths;
    for (QToolButton* button : m_segments)
        widths.append(button->width());
    return widths;
}

void SegmentedControl::click(int index)
{
    // Valid only while activated is being delivered: directly connected slots can read
    // selectedSegment(), a queued one would find -1 again.
    m_selectedSegment = index;
    Q_EMIT activated(index);
    m_selectedSegment = -1;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(isEnabled() ? 0.25 : 0.12);
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel in from each side, the one-pixel pen falls on whole pixels and is not clipped.
    // Three segments give a 93 × 24 widget, a 92 × 23 capsule and a radius of 11.5.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.drawRoundedRect(capsule, radius, radius);
    for (int i = 1; i < m_segments.size(); ++i) {
        // Taking the smaller left edge finds the shared border in either layout direction.
        // Segments 0 and 1 at 0 and 31 give 30.5; mirrored, at 62 and 31, they give 61.5.
        const qreal x = std::min(m_segments[i]->geometry().left(), m_segments[i - 1]->geometry().left())
            + segmentWidth - 0.5;
        painter.drawLine(QPointF(x, 5), QPointF(x, height() - 5));
    }
}

} // namespace quillet
