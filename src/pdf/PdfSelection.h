// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One text match: the page it is on and its rectangles in that page's space (points, top-left
// origin, as the page is displayed). Callers only hand selections back to the page view.

#include <QList>
#include <QRectF>

namespace quillet {

class PdfSelection {
public:
    PdfSelection() = default;
    PdfSelection(int pageIndex, QList<QRectF> rects)
        : m_pageIndex(pageIndex)
        , m_rects(std::move(rects))
    {
    }

    int pageIndex() const { return m_pageIndex; }
    const QList<QRectF>& rects() const { return m_rects; }
    QRectF bounds() const
    {
        QRectF united;
        for (const QRectF& r : m_rects)
            united = united.united(r);
        return united;
    }
    bool isEmpty() const { return m_pageIndex < 0 || m_rects.isEmpty(); }
    bool operator==(const PdfSelection&) const = default;

private:
    int m_pageIndex = -1;
    QList<QRectF> m_rects;
};

} // namespace quillet
