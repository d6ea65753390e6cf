// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A short notice over the bottom of a window's content that an action happened, with "撤销" to
// take it back. It goes away on its own after a few seconds, telling its owner, who decides what
// the notice is about. Main thread.

#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;

namespace quillet {

class UndoNotice : public QFrame {
    Q_OBJECT

public:
    static constexpr int defaultMilliseconds = 6000;

    explicit UndoNotice(QWidget* parent);

    // Shows the text, placed at the bottom of the parent, for the notice's time from now.
    void present(const QString& text);
    void dismiss();
    // How long a presented notice stays.
    void setDuration(int milliseconds) { m_timer.setInterval(milliseconds); }
    // Keeps the notice at the bottom centre of its parent.
    void place();

    QLabel* label() const { return m_label; }
    QPushButton* undoButton() const { return m_undo; }

Q_SIGNALS:
    void undoRequested();
    // The time ran out with no answer.
    void expired();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label = nullptr;
    QPushButton* m_undo = nullptr;
    QTimer m_timer;
};

} // namespace quillet
