#include "pdf/PdfTextIndex.h"

#include "platform/ParallelFor.h"

namespace quillet {

namespace {

// Whitespace runs in a query match one separator in the page text.
QString simplifiedQuery(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

QList<QRectF> lineRects(const QList<QRectF>& boxes, qsizetype from, qsizetype length)
{
    QList<QRectF> lines;
    for (qsizetype i = from; i < from + length; ++i) {
        const QRectF box = boxes.at(i);
        if (box.isNull())
            continue;
        if (!lines.isEmpty()) {
            QRectF& line = lines.last();
            const double overlap = std::min(line.bottom(), box.bottom()) - std::max(line.top(), box.top());
            if (overlap > 0.5 * std::min(line.height(), box.height())) {
                line = line.united(box);
                continue;
            }
        }
        lines.append(box);
    }
    return lines;
}

} // namespace

PdfTextIndex::PdfTextIndex(std::shared_ptr<const PdfEngine> engine)
    : m_engine(std::move(engine))
{
}

int PdfTextIndex::extractedPageCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_pages.size());
}

void PdfTextIndex::extractMissingPages()
{
    const int count = m_engine->pageCount();
    // In batches, so the texts waiting to be stored stay bounded however many pages there are.
    constexpr int batchSize = 256;
    std::vector<int> missing;
    std::vector<PdfPageText> results;
    for (int first = 0; first < count; first += batchSize) {
        missing.clear();
        {
            QMutexLocker lock(&m_mutex);
            for (int i = first; i < std::min(count, first + batchSize); ++i) {
                if (!m_pages.contains(i))
                    missing.push_back(i);
            }
        }
        if (missing.empty())
            continue;
        results.assign(missing.size(), PdfPageText());
        // A few pages per helper, so a short document is not spread over idle threads.
        parallelFor(int(missing.size()), [&](int i) { results[size_t(i)] = m_engine->extractText(missing[size_t(i)]); },
                    int(missing.size() / 4));
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < missing.size(); ++i) {
            if (!m_pages.contains(missing[i]))
                m_pages.insert(missing[i], std::move(results[i]));
        }
    }
}

QList<PdfTextIndex::Match> PdfTextIndex::find(const QString& text)
{
    QList<Match> matches;
    const QString query = simplifiedQuery(text);
    if (query.isEmpty() || !m_engine)
        return matches;
    extractMissingPages();

    QMutexLocker lock(&m_mutex);
    for (int p = 0; p < m_engine->pageCount(); ++p) {
        const auto found = m_pages.constFind(p);
        if (found == m_pages.cend())
            continue;
        const PdfPageText& page = found.value();
        QString haystack = page.text;
        haystack.replace(QChar('\n'), QChar(' '));
        for (qsizetype at = haystack.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = haystack.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
            QList<QRectF> rects = lineRects(page.boxes, at, query.size());
            if (!rects.isEmpty())
                matches.append(Match { p, std::move(rects) });
        }
    }
    return matches;
}

} // namespace quillet
