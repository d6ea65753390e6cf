// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the line style panel: a check mark column and a sample bar as thick as the width
// it offers (never thinner than 1 point). Main thread.

#include <QAbstractButton>

namespace quillet {

class LineWidthRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize rowSize{105, 24};
    static constexpr double barWidth = 72;

    LineWidthRow(double lineWidth, QWidget* parent = nullptr);

    double lineWidth() const { return m_lineWidth; }
    double barHeight() const;
    void setShowsCheckmark(bool shows);
    bool showsCheckmark() const { return m_showsCheckmark; }

    QSize sizeHint() const override { return rowSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_lineWidth;
    bool m_showsCheckmark = false;
};

} // namespace quillet
