// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a window shows with nothing selected: one plain button filling the viewer area that opens
// the open panel. While a drag with files hovers, its line changes and the area is tinted.

#include <QAbstractButton>

namespace quillet {

class EmptyStateView : public QAbstractButton {
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return m_targeted; }
    QString line() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_targeted = false;
};

} // namespace quillet
