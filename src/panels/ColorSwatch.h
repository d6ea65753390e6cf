// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One 20 × 20 cell of the colour palette: a borderless button showing its colour, or white with
// a red slash for no colour. Its selection ring lies outside the cell, so the grid that holds
// the cells draws it over them (paintSelectionRing). Main thread.

#include <QAbstractButton>
#include <QColor>

namespace quillet {

class ColorSwatch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 20;

    explicit ColorSwatch(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return QSize(side, side); }

    // A colour with alpha of at most 0.01 counts as no colour.
    static bool isNoColor(const QColor& color) { return !color.isValid() || color.alphaF() <= 0.01; }
    static void paintFace(QPainter& painter, const QRectF& square, const QColor& color);
    static void paintSelectionRing(QPainter& painter, const QRectF& square);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_isSelected = false;
};

} // namespace quillet
