// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/Popover.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace quillet {

// Places a popup frame from its anchor's global geometry and signals when it is hidden. The anchor
// stored on showing is used again by the press handler, which compares the click with the anchor's
// area.
Popover::Popover(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
}

void Popover::showBelow(QWidget* anchor)
{
    m_anchor = anchor;
    // The size must be settled first, since the placement below uses width() and height().
    adjustSize();
    QPoint position;
    if (anchor) {
        const QPoint bottomCentre = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
        position = QPoint(bottomCentre.x() - width() / 2, bottomCentre.y() + 2);
        if (QScreen* screen = anchor->screen()) {
            const QRect available = screen->availableGeometry();
            // qMax keeps the upper bound from dropping below the lower one when the frame is wider
            // than the screen.
            position.setX(qBound(available.left(), position.x(), qMax(available.left(), available.right() - width())));
            if (position.y() + height() > available.bottom())
                position.setY(qMax(available.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 2));
        }
    }
    move(position);
    show();
    raise();
    activateWindow();
}

void Popover::mousePressEvent(QMouseEvent* event)
{
    if (!rect().contains(event->position().toPoint()) && m_anchor) {
        const QRect anchorArea(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
        // Set either way on each outside press, so an earlier result does not linger.
        setAttribute(Qt::WA_NoMouseReplay, anchorArea.contains(event->globalPosition().toPoint()));
    }
    QFrame::mousePressEvent(event);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT dismissed();
}

} // namespace quillet
