// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfTextSelection.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

// Cuts the selection to one page as [from, to). From page 2, offset 10, to page 4, offset 5, page
// 2 gives (10, length), page 3 (0, length) and page 4 (0, 5). Offsets past the text are clamped,
// and an empty piece gives none.
std::optional<std::pair<int, int>> PdfTextSelection::rangeOnPage(int pageIndex, int length) const
{
    if (isEmpty() || pageIndex < start().pageIndex || pageIndex > end().pageIndex)
        return std::nullopt;
    const int from = pageIndex == start().pageIndex ? std::clamp(start().offset, 0, length) : 0;
    const int to = pageIndex == end().pageIndex ? std::clamp(end().offset, 0, length) : length;
    if (from >= to)
        return std::nullopt;
    return std::pair(from, to);
}

namespace PdfTextLayout {

namespace {

struct Line {
    int first; // the line's characters are [first, last); last is its line end, if any
    int last;
    QRectF bounds;
};

// The extracted text ends each line with a line break that has no box.
QList<Line> linesOf(const PdfPageText& text)
{
    QList<Line> lines;
    // Keeps each index below valid in both the text and the boxes.
    const int count = int(std::min(text.text.size(), text.boxes.size()));
    int first = 0;
    // Runs one step past the last character to close a final line without a line break: "ab\ncd"
    // gives [0, 2) and [3, 5).
    for (int i = 0; i <= count; ++i) {
        if (i < count && text.text.at(i) != QLatin1Char('\n'))
            continue;
        Line line{first, i, QRectF()};
        for (int k = first; k < i; ++k)
            if (!text.boxes.at(k).isNull())
                line.bounds = line.bounds.united(text.boxes.at(k));
        // Lines without a visible box are dropped, so each line returned has at least one
        // character to point at.
        if (!line.bounds.isNull())
            lines.append(line);
        first = i + 1;
    }
    return lines;
}

// The distance from a value to a range, 0 inside it: for 10 to 20, 7 gives 3, 15 gives 0 and 24
// gives 4.
double gap(double value, double low, double high)
{
    return value < low ? low - value : value > high ? value - high : 0;
}

// The line the point is on or nearest to: first by height, then sideways (columns side by side).
std::optional<Line> nearestLine(const PdfPageText& text, const QPointF& point)
{
    std::optional<Line> best;
    std::pair<double, double> bestDistance{std::numeric_limits<double>::max(), 0};
    for (const Line& line : linesOf(text)) {
        const std::pair distance{gap(point.y(), line.bounds.top(), line.bounds.bottom()),
                                 gap(point.x(), line.bounds.left(), line.bounds.right())};
        // Pairs compare by their first member, then the second, so the sideways distance decides
        // only between lines equally near in height. On a full tie the earlier line stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = line;
        }
    }
    return best;
}

// The character of the line under the point, or the one nearest it sideways.
int characterAt(const PdfPageText& text, const Line& line, const QPointF& point)
{
    int best = line.first;
    double bestDistance = std::numeric_limits<double>::max();
    for (int i = line.first; i < line.last; ++i) {
        const QRectF& box = text.boxes.at(i);
        // Spaces may have no box; a null one would count as lying at x = 0.
        if (box.isNull())
            continue;
        const double distance = gap(point.x(), box.left(), box.right());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace

// The offset between characters where a caret goes for the point; 0 when the page has no line with
// a box.
int caretAt(const PdfPageText& text, const QPointF& point)
{
    const std::optional<Line> line = nearestLine(text, point);
    if (!line)
        return 0;
    for (int i = line->first; i < line->last; ++i) {
        const QRectF& box = text.boxes.at(i);
        // The middle of a character decides: for a box from 10 to 20, x = 14 puts the caret before
        // it, while x = 16 moves on to the next character.
        if (!box.isNull() && point.x() < box.center().x())
            return i;
    }
    // After the last character with a box, not after the space that may follow it.
    int end = line->last;
    while (end > line->first && text.boxes.at(end - 1).isNull())
        --end;
    return end;
}

// The word under the point as [first, last) in the page's text. In "to be" starting at offset 100,
// a point on the "e" is at 4 in the line; the boundaries around it are 3 and 5, giving (103, 105).
std::pair<int, int> wordAt(const PdfPageText& text, const QPointF& point)
{
    const std::optional<Line> line = nearestLine(text, point);
    if (!line)
        return {0, 0};
    const int at = characterAt(text, *line, point);
    // The finder sees this line alone, so a word never runs into the next line; its positions
    // count from the line's start, which is added back at the end.
    const QString lineText = text.text.mid(line->first, line->last - line->first);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, lineText);
    words.setPosition(at - line->first);
    // A character that begins a word is already at its boundary; stepping back from there would
    // take the piece before it.
    const int first = words.isAtBoundary() ? words.position() : int(words.toPreviousBoundary());
    words.setPosition(first);
    const qsizetype next = words.toNextBoundary();
    const int last = next < 0 ? int(lineText.size()) : int(next);
    // Covers at least one character, whatever the finder returns.
    return {line->first + std::max(0, first), line->first + std::max(first + 1, last)};
}

// The range stops before the line break; (0, 0) when there is no line.
std::pair<int, int> lineAt(const PdfPageText& text, const QPointF& point)
{
    const std::optional<Line> line = nearestLine(text, point);
    return line ? std::pair(line->first, line->last) : std::pair(0, 0);
}

bool isOnText(const PdfPageText& text, const QPointF& point)
{
    for (const QRectF& box : text.boxes)
        if (!box.isNull() && box.adjusted(-1, -1, 1, 1).contains(point))
            return true;
    return false;
}

QList<QRectF> rects(const PdfPageText& text, int from, int to)
{
    QList<QRectF> lines;
    const int count = int(text.boxes.size());
    // The range is cut to the boxes there are, so callers may pass offsets beyond them.
    for (int i = std::max(0, from); i < std::min(to, count); ++i) {
        const QRectF box = text.boxes.at(i);
        if (box.isNull())
            continue;
        if (!lines.isEmpty()) {
            QRectF& line = lines.last();
            const double overlap = std::min(line.bottom(), box.bottom()) - std::max(line.top(), box.top());
            // A box joins the last rectangle when they share over half the lesser height. With a
            // line from 100 to 112, a box from 101 to 109 overlaps by 8, more than 4, and joins;
            // one from 114 to 126 overlaps by -2 and starts a new rectangle.
            if (overlap > 0.5 * std::min(line.height(), box.height())) {
                line = line.united(box);
                continue;
            }
        }
        lines.append(box);
    }
    return lines;
}

QString text(const PdfPageText& text, int from, int to)
{
    const int first = std::clamp(from, 0, int(text.text.size()));
    // Clamped from first upwards, so a reversed range gives an empty string.
    const int last = std::clamp(to, first, int(text.text.size()));
    QString piece = text.text.mid(first, last - first);
    // Drops line breaks and spaces at the end of the piece; those at its start stay.
    while (!piece.isEmpty() && piece.back().isSpace())
        piece.chop(1);
    return piece;
}

} // namespace PdfTextLayout

} // namespace quillet
