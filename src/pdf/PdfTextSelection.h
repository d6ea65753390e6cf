// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text selected on the pages of a PDF, from a caret on one page to a caret on the same or a later
// one, in reading order (the order of each page's extracted text), and the geometry that turns
// points into carets, words and lines. Offsets index a page's PdfPageText; points and boxes are
// in unrotated page space. Values only; any thread.

#include "pdf/PdfEngine.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <compare>
#include <optional>
#include <utility>

namespace quillet {

struct PdfTextPosition {
    int pageIndex = -1;
    int offset = 0; // a caret: before the character at this offset
    auto operator<=>(const PdfTextPosition&) const = default;
};

class PdfTextSelection {
public:
    PdfTextSelection() = default;
    // Anchor and focus in either order: a drag may run backwards.
    PdfTextSelection(PdfTextPosition anchor, PdfTextPosition focus)
        : m_anchor(anchor)
        , m_focus(focus)
    {
    }

    PdfTextPosition anchor() const { return m_anchor; }
    PdfTextPosition focus() const { return m_focus; }
    PdfTextPosition start() const { return std::min(m_anchor, m_focus); }
    PdfTextPosition end() const { return std::max(m_anchor, m_focus); }
    bool isEmpty() const { return m_anchor.pageIndex < 0 || m_anchor == m_focus; }
    bool operator==(const PdfTextSelection&) const = default;

    // The characters [first, second) it covers on a page whose text has `length` of them.
    std::optional<std::pair<int, int>> rangeOnPage(int pageIndex, int length) const;

private:
    PdfTextPosition m_anchor;
    PdfTextPosition m_focus;
};

namespace PdfTextLayout {

// The caret nearest a point: on the nearest line, before the first character whose middle lies
// right of the point, or at the line's end.
int caretAt(const PdfPageText& text, const QPointF& point);
// The word, and the line, under or nearest a point, as [first, second).
std::pair<int, int> wordAt(const PdfPageText& text, const QPointF& point);
std::pair<int, int> lineAt(const PdfPageText& text, const QPointF& point);
// Whether the point lies on a character.
bool isOnText(const PdfPageText& text, const QPointF& point);
// The boxes of the characters in [from, to), one rectangle per line they stand on.
QList<QRectF> rects(const PdfPageText& text, int from, int to);
// The characters in [from, to), spaces and line ends kept but for those at its end.
QString text(const PdfPageText& text, int from, int to);

} // namespace PdfTextLayout

} // namespace quillet
