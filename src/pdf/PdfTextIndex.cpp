// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfTextIndex.h"

#include "pdf/PdfTextSelection.h"
#include "platform/ParallelFor.h"

namespace quillet {

namespace {

// Whitespace runs in a query match one separator in the page text.
QString simplifiedQuery(const QString& text)
{
    // Compatibility forms are folded first, so the single character "ﬁ" becomes "fi"; then the
    // ends are trimmed and inner runs of whitespace become one space.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

} // namespace

PdfTextIndex::PdfTextIndex(std::shared_ptr<const PdfEngine> engine)
    : m_engine(std::move(engine))
{
}

// Four floats take 16 bytes where a QRectF takes 32, and squeeze() drops the text's spare
// capacity. Boxes beyond the end of the text are left out.
PdfTextIndex::StoredPage PdfTextIndex::stored(const PdfPageText& page)
{
    StoredPage kept;
    kept.text = page.text;
    kept.text.squeeze();
    const qsizetype count = std::min(page.text.size(), page.boxes.size());
    kept.boxes.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QRectF& box = page.boxes.at(i);
        kept.boxes.append(Box{float(box.x()), float(box.y()), float(box.width()), float(box.height())});
    }
    return kept;
}

PdfPageText PdfTextIndex::expanded(const StoredPage& page)
{
    PdfPageText text;
    text.text = page.text;
    text.boxes.reserve(page.boxes.size());
    for (const Box& box : page.boxes)
        text.boxes.append(rectOf(box));
    return text;
}

int PdfTextIndex::extractedPageCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pages.size());
}

// Callers check m_engine first. The lock is held only to look up and to store, never during
// extraction, so other threads can read known pages meanwhile.
void PdfTextIndex::extractMissingPages()
{
    const int count = m_engine->pageCount();
    {
        QMutexLocker lock(&m_mutex);
        // Set before any extraction, so page() stops evicting from here on; the emptied queue
        // keeps pages read earlier from being dropped later.
        m_isEveryPageKept = true;
        m_loosePages.clear();
    }
    // In batches, so the texts waiting to be stored stay bounded however many pages there are.
    constexpr int batchSize = 256;
    std::vector<int> missing;
    std::vector<StoredPage> results;
    for (int first = 0; first < count; first += batchSize) {
        missing.clear();
        {
            QMutexLocker lock(&m_mutex);
            // For 600 pages the batches are 0–255, 256–511 and 512–599.
            for (int i = first; i < std::min(count, first + batchSize); ++i) {
                if (!m_pages.contains(i))
                    missing.push_back(i);
            }
        }
        if (missing.empty())
            continue;
        // Sized before the workers start: each writes only its own slot, so they need no lock
        // among themselves.
        results.assign(missing.size(), StoredPage());
        // A few pages per helper, so a short document is not spread over idle threads.
        parallelFor(int(missing.size()),
                    [&](int i) { results[size_t(i)] = stored(m_engine->extractText(missing[size_t(i)])); },
                    int(missing.size() / 4));
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < missing.size(); ++i) {
            // Another thread may have stored the page while the lock was free; the first copy
            // stays.
            if (!m_pages.contains(missing[i]))
                m_pages.insert(missing[i], std::move(results[i]));
        }
    }
}

void PdfTextIndex::extractAll()
{
    if (m_engine)
        extractMissingPages();
}

PdfPageText PdfTextIndex::page(int index)
{
    if (std::optional<PdfPageText> known = knownPage(index))
        return *known;
    if (!m_engine || index < 0 || index >= m_engine->pageCount())
        return {};
    // Extracted without the lock, so a slow page does not hold up other readers. The index is
    // therefore looked up again below.
    StoredPage text = stored(m_engine->extractText(index));
    QMutexLocker lock(&m_mutex);
    if (const auto found = m_pages.constFind(index); found != m_pages.cend())
        return expanded(found.value());
    // Expanded while the lock is still held, before anything is evicted.
    const PdfPageText read = expanded(*m_pages.insert(index, std::move(text)));
    if (!m_isEveryPageKept) {
        m_loosePages.push_back(index);
        // The 65th page pushes out the one stored first. Reading a kept page again does not renew
        // its place, and only new entries are queued, so no index is in the queue twice.
        while (m_loosePages.size() > size_t(maximumLoosePages)) {
            m_pages.remove(m_loosePages.front());
            m_loosePages.pop_front();
        }
    }
    return read;
}

std::optional<PdfPageText> PdfTextIndex::knownPage(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (const auto found = m_pages.constFind(index); found != m_pages.cend())
        return expanded(found.value());
    return std::nullopt;
}

QList<PdfTextIndex::Match> PdfTextIndex::find(const QString& text)
{
    QList<Match> matches;
    const QString query = simplifiedQuery(text);
    if (query.isEmpty() || !m_engine)
        return matches;
    extractMissingPages();

    QHash<int, StoredPage> pages;
    {
        QMutexLocker lock(&m_mutex);
        // The hash is implicitly shared, so this copies no pages, and matching runs without the
        // lock even if m_pages changes.
        pages = m_pages;
    }
    PdfPageText piece;
    for (int p = 0; p < m_engine->pageCount(); ++p) {
        const auto found = pages.constFind(p);
        if (found == pages.cend())
            continue;
        const StoredPage& page = found.value();
        QString haystack = page.text;
        // One character for one, so positions in the haystack still index the boxes, and a phrase
        // broken over two lines is found.
        haystack.replace(QChar('\n'), QChar(' '));
        // Goes on after the whole match, so matches do not overlap: "aa" in "aaaa" is found at 0
        // and 2.
        for (qsizetype at = haystack.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = haystack.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
            // Only the match's own boxes, joined line by line.
            piece.boxes.clear();
            for (qsizetype i = at; i < std::min(at + query.size(), page.boxes.size()); ++i)
                piece.boxes.append(rectOf(page.boxes.at(i)));
            QList<QRectF> rects = PdfTextLayout::rects(piece, 0, int(piece.boxes.size()));
            // A match whose characters have no boxes has nothing to highlight and is left out.
            if (!rects.isEmpty())
                matches.append(Match { p, std::move(rects) });
        }
    }
    return matches;
}

} // namespace quillet
