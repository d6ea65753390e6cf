// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/engine/PopplerEngine.h"

#include "pdf/engine/PdfDeclaredSize.h"
#include "pdf/PdfPassword.h"
#include "pdf/PdfSource.h"

#include <poppler-qt6.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <vector>

namespace quillet {

namespace {

// A poppler document reading the engine's source through a device of its own. Handed a byte
// array, poppler would make a private copy of the whole file for every document.
struct PooledDocument {
    std::unique_ptr<QIODevice> device;
    std::unique_ptr<Poppler::Document> poppler;
};

constexpr qint64 poolMemoryBudget = 256LL * 1024 * 1024;

std::atomic<quint64> messagesInProcess{0};
// poppler reports on the thread that parses, so a parse can tell whether it said anything.
thread_local int messagesOnThisThread = 0;

void onPopplerMessage(const QString& message, const QVariant&)
{
    ++messagesOnThisThread;
    messagesInProcess.fetch_add(1, std::memory_order_relaxed);
    if (qEnvironmentVariableIsSet("QUILLET_PDF_MESSAGES"))
        std::fprintf(stderr, "poppler: %s\n", qPrintable(message));
}

// poppler takes the one password as either the user or the owner password.
std::unique_ptr<PooledDocument> loadPoppler(const PdfSource& source, const QByteArray& password,
                                            bool* passwordRefused = nullptr)
{
    static std::once_flag routed;
    std::call_once(routed, [] { Poppler::setDebugErrorFunction(onPopplerMessage, QVariant()); });
    auto doc = std::make_unique<PooledDocument>();
    doc->device = source.openDevice();
    if (!doc->device)
        return nullptr;
    doc->poppler = Poppler::Document::load(doc->device.get(), password, password);
    if (doc->poppler && doc->poppler->isLocked() && passwordRefused)
        *passwordRefused = true;
    if (!doc->poppler || doc->poppler->isLocked())
        return nullptr;
    doc->poppler->setRenderHint(Poppler::Document::Antialiasing);
    doc->poppler->setRenderHint(Poppler::Document::TextAntialiasing);
    return doc;
}

// poppler makes its process-wide colour profiles the first time any thread draws a page, without
// a lock: two first drawings at once free one profile twice. One drawing of a blank page, alone,
// comes first; drawing stays parallel after it.
void drawFirstPageAlone()
{
    static std::once_flag drawn;
    std::call_once(drawn, [] {
        static const char blank[] = "%PDF-1.4\n"
                                    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>endobj\n"
                                    "xref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n"
                                    "0000000052 00000 n \n0000000101 00000 n \n"
                                    "trailer<</Size 4/Root 1 0 R>>\nstartxref\n160\n%%EOF\n";
        const std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(QByteArray(blank));
        if (const std::unique_ptr<Poppler::Page> page = doc ? doc->page(0) : nullptr)
            page->renderToImage(72, 72);
    });
}

int degreesOf(Poppler::Page::Orientation orientation)
{
    switch (orientation) {
    case Poppler::Page::Portrait:
        return 0;
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    }
    return 0;
}

PdfEngine::PageInfo infoOf(const Poppler::Page& page)
{
    PdfEngine::PageInfo info;
    info.rotation = degreesOf(page.orientation());
    // pageSizeF() is the crop box as the file displays it.
    const QSizeF shown = page.pageSizeF();
    info.size = info.rotation % 180 == 0 ? shown : shown.transposed();
    return info;
}

Poppler::Page::Rotation popplerRotation(int degrees)
{
    switch (normalizedPdfRotation(degrees)) {
    case 90:
        return Poppler::Page::Rotate90;
    case 180:
        return Poppler::Page::Rotate180;
    case 270:
        return Poppler::Page::Rotate270;
    default:
        return Poppler::Page::Rotate0;
    }
}

// At most `limit` documents exist at once: a caller takes an idle one, opens another on the
// source while under the limit, or waits for one to come back; so no document is ever used by
// two threads, and a damaged file is not parsed (and reported) again for every worker. Once a
// burst of work is over, all but a couple of idle documents are dropped: every document holds
// its own parsed objects, and the renders that need them are few at a time.
// Another document is opened only when parsing the file takes no longer than the pages waiting
// for one would take on those already open: a long document's parse outlasts a few of its
// pages' renders, and a short one's costs next to nothing.
struct DocumentPool {
    static constexpr int maxIdle = 2;

    QMutex mutex;
    QWaitCondition returned;
    std::vector<std::unique_ptr<PooledDocument>> idle;
    int opened = 0;
    int limit = 1;
    int waiting = 0; // callers of take() other than background work, not yet served
    std::atomic<int> renders = 0;
    std::shared_ptr<const PdfSource> source;
    QByteArray password;
    qint64 parseNs = 0;                    // how long the first parse took
    qint64 pageWorkNs = -1;                // a page's render or extraction, averaged; -1 before any

    void recordPageWork(qint64 ns)
    {
        QMutexLocker lock(&mutex);
        pageWorkNs = pageWorkNs < 0 ? ns : (pageWorkNs * 7 + ns) / 8;
    }

    // Whether a caller should parse the file anew rather than wait, `waiting` callers counted
    // with it (under the lock). Until a page has been done, one document serves them.
    bool worthParsing() const
    {
        return opened == 0 || (pageWorkNs >= 0 && parseNs <= pageWorkNs * std::max(1, waiting));
    }

    // Background work opens a document of its own while under the limit, leaving the idle ones
    // to renders; at the limit it waits while anyone else waits.
    enum class Priority { normal, background };

    std::unique_ptr<PooledDocument> take(Priority priority = Priority::normal)
    {
        QMutexLocker lock(&mutex);
        const bool background = priority == Priority::background;
        if (!background)
            ++waiting;
        while ((idle.empty() && (opened >= limit || (!background && !worthParsing())))
               || (background && opened >= limit && waiting > 0))
            returned.wait(&mutex);
        if (!background && --waiting == 0)
            returned.wakeAll();
        if (!idle.empty() && !(background && opened < limit)) {
            std::unique_ptr<PooledDocument> doc = std::move(idle.back());
            idle.pop_back();
            return doc;
        }
        ++opened;
        lock.unlock();
        std::unique_ptr<PooledDocument> doc = loadPoppler(*source, password);
        if (!doc) {
            lock.relock();
            --opened;
            returned.wakeAll();
        }
        return doc;
    }

    // Whether a caller other than background work waits for a document to come back.
    bool isAwaited()
    {
        QMutexLocker lock(&mutex);
        return waiting > 0 && idle.empty() && (opened >= limit || !worthParsing());
    }

    void giveBack(std::unique_ptr<PooledDocument> doc)
    {
        if (!doc)
            return;
        std::vector<std::unique_ptr<PooledDocument>> dropped;
        QMutexLocker lock(&mutex);
        idle.push_back(std::move(doc));
        // While other documents are still lent the burst goes on, and its workers take these
        // again at once; parsing one anew for every page would cost more than the work itself.
        const bool burstOver = opened == int(idle.size());
        while (burstOver && int(idle.size()) > maxIdle) {
            dropped.push_back(std::move(idle.back()));
            idle.pop_back();
            --opened;
        }
        // All: a waiting background reader must not take the wake-up a render waits for.
        returned.wakeAll();
    }

    void keepOneIdle()
    {
        std::vector<std::unique_ptr<PooledDocument>> dropped;
        QMutexLocker lock(&mutex);
        while (idle.size() > 1) {
            dropped.push_back(std::move(idle.back()));
            idle.pop_back();
            --opened;
        }
    }
};

class Lease {
public:
    explicit Lease(DocumentPool& pool, DocumentPool::Priority priority = DocumentPool::Priority::normal)
        : m_pool(pool)
        , m_doc(pool.take(priority))
    {
    }
    ~Lease() { m_pool.giveBack(std::move(m_doc)); }
    Poppler::Document* get() const { return m_doc ? m_doc->poppler.get() : nullptr; }

private:
    DocumentPool& m_pool;
    std::unique_ptr<PooledDocument> m_doc;
};

// Times one page's render or extraction for the pool.
class PageWork {
public:
    explicit PageWork(DocumentPool& pool)
        : m_pool(pool)
    {
        m_timer.start();
    }
    ~PageWork() { m_pool.recordPageWork(m_timer.nsecsElapsed()); }

private:
    DocumentPool& m_pool;
    QElapsedTimer m_timer;
};

class PooledPopplerEngine final : public PdfEngine {
public:
    PooledPopplerEngine(std::shared_ptr<const PdfSource> source, const QByteArray& password, bool encrypted, int pageCount,
                  std::unique_ptr<DocumentPool> pool)
        : PdfEngine(std::move(source), password, encrypted, pageCount)
        , m_pool(std::move(pool))
    {
    }

    PageInfo pageInfo(int index) const override;
    std::optional<PageInfo> knownPageInfo(int index) const override;
    void readPageInfos(int first, int last) const override;
    QImage render(int pageIndex, int rotation, double dpiX, double dpiY) const override;
    QImage renderRegion(int pageIndex, int rotation, double dpi, const QRect& region) const override;
    PdfPageText extractText(int pageIndex) const override;
    QList<PdfLink> links(int pageIndex) const override;
    QList<PdfOutlineItem> outline() const override;
    QString pageLabel(int pageIndex) const override;
    int pageIndexForLabel(const QString& label) const override;
    int instanceCount() const override;
    void releaseIdleInstances() const override;
    int renderCount() const override;

    // Facts of pages read while the engine was made.
    void keepPageInfo(int index, const PageInfo& info) { m_pageInfos.insert(index, info); }

private:
    QImage renderSlice(int pageIndex, int rotation, double dpiX, double dpiY, const QRect& region) const;
    mutable QMutex m_pageInfoMutex;
    mutable QHash<int, PageInfo> m_pageInfos;
    mutable QMutex m_bulkReading;
    std::unique_ptr<DocumentPool> m_pool;
};

} // namespace

PdfEngine::PageInfo PooledPopplerEngine::pageInfo(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    {
        QMutexLocker lock(&m_pageInfoMutex);
        if (const auto found = m_pageInfos.constFind(index); found != m_pageInfos.cend())
            return found.value();
    }
    PageInfo info;
    {
        Lease lease(*m_pool);
        if (!lease.get())
            return info;
        if (std::unique_ptr<Poppler::Page> page = lease.get()->page(index))
            info = infoOf(*page);
    }
    QMutexLocker lock(&m_pageInfoMutex);
    m_pageInfos.insert(index, info);
    return info;
}

std::optional<PdfEngine::PageInfo> PooledPopplerEngine::knownPageInfo(int index) const
{
    QMutexLocker lock(&m_pageInfoMutex);
    if (const auto found = m_pageInfos.constFind(index); found != m_pageInfos.cend())
        return found.value();
    return std::nullopt;
}

void PooledPopplerEngine::readPageInfos(int first, int last) const
{
    QMutexLocker reading(&m_bulkReading);
    std::optional<Lease> lease;
    for (int i = std::max(0, first); i < std::min(last, pageCount()); ++i) {
        if (knownPageInfo(i))
            continue;
        // A render waiting for the document (the only one of a damaged file) gets it between
        // two pages.
        if (lease && m_pool->isAwaited())
            lease.reset();
        if (!lease)
            lease.emplace(*m_pool, DocumentPool::Priority::background);
        if (!lease->get())
            return;
        PageInfo info;
        if (std::unique_ptr<Poppler::Page> page = lease->get()->page(i))
            info = infoOf(*page);
        QMutexLocker lock(&m_pageInfoMutex);
        m_pageInfos.insert(i, info);
    }
}

QImage PooledPopplerEngine::render(int pageIndex, int rotation, double dpiX, double dpiY) const
{
    return renderSlice(pageIndex, rotation, dpiX, dpiY, QRect(-1, -1, -1, -1));
}

QImage PooledPopplerEngine::renderRegion(int pageIndex, int rotation, double dpi, const QRect& region) const
{
    if (region.isEmpty())
        return {};
    return renderSlice(pageIndex, rotation, dpi, dpi, region);
}

QImage PooledPopplerEngine::renderSlice(int pageIndex, int rotation, double dpiX, double dpiY, const QRect& region) const
{
    if (pageIndex < 0 || pageIndex >= pageCount() || !(dpiX > 0) || !(dpiY > 0))
        return {};
    Lease lease(*m_pool);
    if (!lease.get())
        return {};
    std::unique_ptr<Poppler::Page> page = lease.get()->page(pageIndex);
    if (!page)
        return {};
    ++m_pool->renders;
    const PageWork work(*m_pool);
    // poppler adds the file's own rotation to the one asked for.
    const int extra = rotation - infoOf(*page).rotation;
    return page->renderToImage(dpiX, dpiY, region.x(), region.y(), region.width(), region.height(),
                               popplerRotation(extra));
}

int PooledPopplerEngine::instanceCount() const
{
    QMutexLocker lock(&m_pool->mutex);
    return m_pool->opened;
}

void PooledPopplerEngine::releaseIdleInstances() const
{
    m_pool->keepOneIdle();
    // The pool threads' heaps keep what a burst of renders or text extraction freed.
    malloc_trim(0);
}

int PooledPopplerEngine::renderCount() const
{
    return m_pool->renders;
}

PdfPageText PooledPopplerEngine::extractText(int pageIndex) const
{
    PdfPageText result;
    if (pageIndex < 0 || pageIndex >= pageCount())
        return result;
    Lease lease(*m_pool);
    if (!lease.get())
        return result;
    std::unique_ptr<Poppler::Page> page = lease.get()->page(pageIndex);
    if (!page)
        return result;
    const PageWork work(*m_pool);
    // Boxes come in the file's displayed orientation; store them unrotated so a later rotation
    // only changes the mapping, not the index.
    const PageInfo info = infoOf(*page);
    const QTransform toUnrotated = pdfDisplayTransform(info.size, info.rotation).inverted();
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page->textList();
    for (size_t w = 0; w < words.size(); ++w) {
        const Poppler::TextBox& word = *words[w];
        const QString text = word.text();
        for (int i = 0; i < text.size(); ++i) {
            // Ligatures such as "ﬁ" are spelt out so "file" finds them; each letter gets the
            // ligature's box.
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
            const QString piece = text.mid(i, pair ? 2 : 1).normalized(QString::NormalizationForm_KC);
            const QRectF box = toUnrotated.mapRect(word.charBoundingBox(i));
            for (qsizetype k = 0; k < piece.size(); ++k) {
                result.text.append(piece.at(k));
                result.boxes.append(box);
            }
            i += pair ? 1 : 0;
        }
        const bool lastOnLine = word.nextWord() == nullptr;
        if (word.hasSpaceAfter() || lastOnLine) {
            result.text.append(lastOnLine ? QChar('\n') : QChar(' '));
            result.boxes.append(QRectF());
        }
    }
    return result;
}

namespace {

// poppler gives link areas and destinations in the page as the file displays it, as fractions:
// of its displayed size for areas, of its unturned size for destinations. The engine keeps
// unrotated page space.
QTransform displayedFractionsToUnrotated(const PdfEngine::PageInfo& info, bool ofDisplayedSize)
{
    const QSizeF by = ofDisplayedSize && info.rotation % 180 != 0 ? info.size.transposed() : info.size;
    return QTransform::fromScale(by.width(), by.height()) * pdfDisplayTransform(info.size, info.rotation).inverted();
}

// A destination in this document, named ones looked up; none for one into another file or a
// page that does not load.
std::optional<PdfDestination> destinationOf(Poppler::Document& doc, const Poppler::LinkDestination& given,
                                            const QString& externalFile)
{
    if (!externalFile.isEmpty())
        return std::nullopt;
    std::unique_ptr<Poppler::LinkDestination> named;
    const Poppler::LinkDestination* found = &given;
    if (given.pageNumber() <= 0 && !given.destinationName().isEmpty()) {
        named = doc.linkDestination(given.destinationName());
        found = named.get();
    }
    if (!found || found->pageNumber() <= 0 || found->pageNumber() > doc.numPages())
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page = doc.page(found->pageNumber() - 1);
    if (!page)
        return std::nullopt;
    PdfDestination destination;
    destination.pageIndex = found->pageNumber() - 1;
    const PdfEngine::PageInfo info = infoOf(*page);
    const QPointF point = displayedFractionsToUnrotated(info, false).map(QPointF(found->left(), found->top()));
    const QRectF bounds(QPointF(0, 0), info.size);
    const auto inside = [](double v, double high) { return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, high); };
    if (found->isChangeLeft())
        destination.left = inside(point.x(), bounds.width());
    if (found->isChangeTop())
        destination.top = inside(point.y(), bounds.height());
    return destination;
}

void appendOutline(Poppler::Document& doc, const QVector<Poppler::OutlineItem>& items, int depth, int& budget,
                   QList<PdfOutlineItem>& into)
{
    for (const Poppler::OutlineItem& item : items) {
        if (budget <= 0)
            return;
        --budget;
        PdfOutlineItem entry;
        entry.title = item.name().simplified();
        entry.isOpen = item.isOpen();
        if (const QSharedPointer<const Poppler::LinkDestination> target = item.destination())
            entry.destination = destinationOf(doc, *target, item.externalFileName());
        else if (!item.uri().isEmpty())
            entry.uri = item.uri();
        if (depth + 1 < PdfEngine::maximumOutlineDepth && item.hasChildren())
            appendOutline(doc, item.children(), depth + 1, budget, entry.children);
        into.append(std::move(entry));
    }
}

} // namespace

QList<PdfLink> PooledPopplerEngine::links(int pageIndex) const
{
    QList<PdfLink> result;
    if (pageIndex < 0 || pageIndex >= pageCount())
        return result;
    Lease lease(*m_pool);
    if (!lease.get())
        return result;
    const std::unique_ptr<Poppler::Page> page = lease.get()->page(pageIndex);
    if (!page)
        return result;
    const QTransform toPage = displayedFractionsToUnrotated(infoOf(*page), true);
    for (const std::unique_ptr<Poppler::Link>& link : page->links()) {
        PdfLink kept;
        kept.area = toPage.mapRect(link->linkArea().normalized());
        if (kept.area.isEmpty())
            continue;
        if (link->linkType() == Poppler::Link::Goto) {
            const auto& go = static_cast<const Poppler::LinkGoto&>(*link);
            if (go.isExternal())
                continue;
            kept.destination = destinationOf(*lease.get(), go.destination(), go.fileName());
            if (!kept.destination)
                continue;
        } else if (link->linkType() == Poppler::Link::Browse) {
            kept.uri = static_cast<const Poppler::LinkBrowse&>(*link).url();
            if (kept.uri.isEmpty())
                continue;
        } else {
            continue;
        }
        result.append(std::move(kept));
    }
    return result;
}

QList<PdfOutlineItem> PooledPopplerEngine::outline() const
{
    QList<PdfOutlineItem> result;
    // Read ahead of being shown: the renders waiting for a document go first.
    Lease lease(*m_pool, DocumentPool::Priority::background);
    if (!lease.get())
        return result;
    int budget = maximumOutlineItems;
    appendOutline(*lease.get(), lease.get()->outline(), 0, budget, result);
    return result;
}

QString PooledPopplerEngine::pageLabel(int pageIndex) const
{
    if (pageIndex < 0 || pageIndex >= pageCount())
        return {};
    Lease lease(*m_pool);
    const std::unique_ptr<Poppler::Page> page = lease.get() ? lease.get()->page(pageIndex) : nullptr;
    return page ? page->label() : QString();
}

int PooledPopplerEngine::pageIndexForLabel(const QString& label) const
{
    if (label.isEmpty())
        return -1;
    Lease lease(*m_pool);
    const std::unique_ptr<Poppler::Page> page = lease.get() ? lease.get()->page(label) : nullptr;
    return page ? page->index() : -1;
}

namespace PopplerEngine {

quint64 messageCount()
{
    return messagesInProcess.load(std::memory_order_relaxed);
}

std::shared_ptr<PdfEngine> create(std::shared_ptr<const PdfSource> source, const QByteArray& given, bool* passwordRefused)
{
    const QByteArray password = PdfPassword::bounded(given);
    if (passwordRefused)
        *passwordRefused = false;
    if (!source)
        return nullptr;
    // Before poppler sets aside memory for every object and page the file claims.
    const std::optional<PdfDeclaredSize> declared = PdfDeclaredSize::read(*source, password);
    if (declared && !declared->fits(source->size()))
        return nullptr;
    const int messagesBefore = messagesOnThisThread;
    QElapsedTimer parsing;
    parsing.start();
    std::unique_ptr<PooledDocument> doc = loadPoppler(*source, password, passwordRefused);
    const qint64 parseNs = parsing.nsecsElapsed();
    if (!doc)
        return nullptr;
    const bool damaged = messagesOnThisThread != messagesBefore;
    drawFirstPageAlone();
    const int count = doc->poppler->numPages();
    if (count <= 0 || !PdfDeclaredSize{0, count}.fits(source->size()))
        return nullptr;
    // Pages are read when first asked for; a page tree that loops or points nowhere leaves
    // nothing to show, as unreadable as no PDF.
    std::optional<std::pair<int, PdfEngine::PageInfo>> firstPage;
    for (int i = 0; i < count && !firstPage; ++i) {
        if (std::unique_ptr<Poppler::Page> page = doc->poppler->page(i))
            firstPage = {i, infoOf(*page)};
    }
    if (!firstPage)
        return nullptr;
    const bool encrypted = doc->poppler->isEncrypted();
    auto pool = std::make_unique<DocumentPool>();
    pool->source = source;
    pool->password = encrypted ? password : QByteArray();
    // A file poppler had to repair is served by the one document already parsed; otherwise as
    // many documents as there are cores, within a memory budget (each parse holds a table entry
    // per object of the file; the source is shared).
    const qint64 parseCost = 48 * qint64(declared ? declared->objects : count);
    const qint64 fitting = std::max<qint64>(1, poolMemoryBudget / std::max<qint64>(1, parseCost));
    pool->limit = damaged ? 1 : int(std::min<qint64>(fitting, std::max(2, QThread::idealThreadCount())));
    pool->opened = 1;
    pool->parseNs = parseNs;
    pool->giveBack(std::move(doc));
    const QByteArray kept = pool->password;
    auto engine = std::make_shared<PooledPopplerEngine>(std::move(source), kept, encrypted, count, std::move(pool));
    engine->keepPageInfo(firstPage->first, firstPage->second);
    return engine;
}

} // namespace PopplerEngine

} // namespace quillet
