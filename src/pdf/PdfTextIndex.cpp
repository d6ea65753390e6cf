#include "pdf/PdfTextIndex.h"

#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <atomic>

namespace quillet {

namespace {

struct ExtractionBatch {
    std::shared_ptr<const PdfEngine> engine;
    std::vector<int> pages;
    std::vector<PdfPageText> results;
    std::atomic<size_t> next { 0 };
    QSemaphore finished;

    void work()
    {
        for (size_t i = next++; i < pages.size(); i = next++) {
            results[i] = engine->extractText(pages[i]);
            finished.release();
        }
    }
};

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
    auto batch = std::make_shared<ExtractionBatch>();
    batch->engine = m_engine;
    {
        QMutexLocker lock(&m_mutex);
        for (size_t i = 0; i < m_pages.size(); ++i) {
            if (!m_pages[i])
                batch->pages.push_back(int(i));
        }
    }
    if (batch->pages.empty())
        return;
    batch->results.resize(batch->pages.size());

    const int helpers = std::min<int>(QThread::idealThreadCount() - 1, int(batch->pages.size() / 4));
    for (int i = 0; i < helpers; ++i)
        QThreadPool::globalInstance()->start([batch] { batch->work(); });
    batch->work();
    batch->finished.acquire(int(batch->pages.size()));

    QMutexLocker lock(&m_mutex);
    for (size_t i = 0; i < batch->pages.size(); ++i) {
        auto& slot = m_pages[size_t(batch->pages[i])];
        if (!slot)
            slot = std::move(batch->results[i]);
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
