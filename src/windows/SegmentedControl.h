// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A row of icon segments drawn as one capsule, the toolbar's segmented control. Momentary
// segments report a click and stay unselected; "select any" segments keep a selection each.
// Main thread only.

#include <QList>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace quillet {

class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    enum class Tracking { momentary, selectAny };

    static constexpr int segmentWidth = 31;

    // One segment per symbol name, each icon at the given point size.
    SegmentedControl(const QStringList& symbols, qreal pointSize, QWidget* parent = nullptr);

    int segmentCount() const { return int(m_segments.size()); }
    QToolButton* segment(int index) const { return m_segments.value(index); }
    void setSymbol(int index, const QString& symbol, qreal pointSize);
    // What a segment does, in words: its tooltip and the name it is announced by.
    void setSegmentToolTip(int index, const QString& toolTip);

    void setTracking(Tracking tracking);
    Tracking tracking() const { return m_tracking; }

    void setSegmentEnabled(int index, bool enabled);
    bool isSegmentEnabled(int index) const;
    void setSelected(int index, bool selected);
    bool isSelected(int index) const;
    // The segment the current action is about (the one just clicked); -1 outside an action.
    int selectedSegment() const { return m_selectedSegment; }

    // Segment widths in segment order, whatever the layout direction.
    QList<int> segmentWidths() const;

Q_SIGNALS:
    void activated(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void click(int index);

    QList<QToolButton*> m_segments;
    Tracking m_tracking = Tracking::momentary;
    int m_selectedSegment = -1;
};

} // namespace quillet
