// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frame that pops up under the control that opened it and closes on a click outside it or on
// Escape. A click on that control itself only closes it, so a toggle button does not reopen it
// at once. Main thread; announces dismissed() whenever it goes away.

#include <QFrame>
#include <QPointer>

namespace quillet {

class Popover : public QFrame {
    Q_OBJECT

public:
    explicit Popover(QWidget* parent = nullptr);

    // Shows the frame centred under `anchor`, kept on the anchor's screen.
    void showBelow(QWidget* anchor);
    QWidget* anchor() const { return m_anchor; }

Q_SIGNALS:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
};

} // namespace quillet
