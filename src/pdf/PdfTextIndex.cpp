#include "pdf/PdfTextIndex.h"

#include "pdf/ParallelFor.h"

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
    , m_pages(m_engine ? size_t(m_engine->pageCount()) : 0)
{
}

int PdfTextIndex::extractedPageCount() const
{
    QMutexLocker lock(&m_mutex);
    int count = 0;
    for (const auto& page : m_pages)
        count += page.has_value();
    return count;
}

void PdfTextIndex::extractMissingPages()
{
    std::vector<int> missing;
    {
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            if (!m_pages[i])
                missing.push_back(int(i));
        }
    }
    if (missing.empty())
        return;
    std::vector<PdfPageText> results(missing.size());
    // A few pages per helper, so a short document is not spread over idle threads.
    parallelFor(int(missing.size()), [&](int i) { results[size_t(i)] = m_engine->extractText(missing[size_t(i)]); },
                int(missing.size() / 4));

    QMutexLocker lock(&m_mutex);
    for (size_t i = 0; i < missing.size(); ++i) {
        auto& slot = m_pages[size_t(missing[i])];
        if (!slot)
            slot = std::move(results[i]);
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
    for (size_t p = 0; p < m_pages.size(); ++p) {
        const PdfPageText& page = *m_pages[p];
        QString haystack = page.text;
        haystack.replace(QChar('\n'), QChar(' '));
        for (qsizetype at = haystack.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = haystack.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
            QList<QRectF> rects = lineRects(page.boxes, at, query.size());
            if (!rects.isEmpty())
                matches.append(Match { int(p), std::move(rects) });
        }
    }
    return matches;
}

} // namespace quillet
