// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour palette popover of the stroke and fill buttons: a common row, a grey row led by
// the no-colour cell, and an 8 × 12 spectrum, then "显示颜色…". It edits a colour through a
// binding: every matching cell is marked, a click writes the cell's colour and keeps the
// palette open. Main thread.

#include "panels/Popover.h"

#include <QColor>
#include <QList>
#include <functional>

class QPushButton;

namespace quillet {

class ColorSwatch;

// A two-way connection to a colour that lives elsewhere (the markup style).
struct ColorBinding {
    std::function<QColor()> get;
    std::function<void(const QColor&)> set;
};

// Equal within 0.015 per sRGB component and alpha; two colours of alpha at most 0.01 are both
// no colour and match; an invalid colour matches only an invalid colour.
bool colorsMatch(const QColor& a, const QColor& b);

class CompactColorPalette : public Popover {
    Q_OBJECT

public:
    static constexpr int paletteWidth = 282;

    CompactColorPalette(ColorBinding color, std::function<void()> onShowColors, QWidget* parent = nullptr);

    static const QList<double>& hues();
    static QList<QColor> commonColors();
    static QList<QColor> grayscale();
    static QList<QColor> spectrum();

    // Every cell in order: common row, grey row, spectrum.
    const QList<ColorSwatch*>& swatches() const { return m_swatches; }
    QPushButton* showColorsButton() const { return m_showColors; }

    // Marks the cells that match the bound colour now.
    void refreshSelection();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lays the colours out row by row in 12 columns from `top` in the cell area; returns the
    // height taken.
    int colorGrid(const QList<QColor>& colors, int top);

    ColorBinding m_color;
    std::function<void()> m_onShowColors;
    QWidget* m_cells = nullptr;
    QList<ColorSwatch*> m_swatches;
    QPushButton* m_showColors = nullptr;
};

} // namespace quillet
