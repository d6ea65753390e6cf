// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfDocument.h"

#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfRotationWriter.h"
#include "pdf/PdfSource.h"
#include "pdf/PdfTextIndex.h"
#include "platform/AtomicFile.h"
#include "platform/BackgroundWork.h"

#include <QHash>
#include <QMutex>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace quillet {

namespace {

// Wraps a PDF engine as a document whose pages are made on demand. open() and fromData() both end
// in over(), which gives one engine to the document and its text index; pages share it too. A
// displayed rotation is the sum of a page's own part and one turn shared by the whole document,
// and dataRepresentation() turns these into bytes for write(). Links and the outline are cached
// under a mutex, while the page map and the turn have no lock and must stay on one thread.
class DocumentPage final : public PdfPage {
public:
    // `turn` is the document's turn of every page, added to the page's own rotation.
    DocumentPage(std::shared_ptr<const PdfEngine> engine, int index, const int& turn)
        : m_engine(std::move(engine))
        , m_index(index)
        , m_info(m_engine->pageInfo(index))
        , m_rotation(m_info.rotation)
        , m_turn(turn)
    {
    }

    int index() const { return m_index; }
    QRectF bounds() const override { return QRectF(QPointF(0, 0), m_info.size); }
    int rotation() const override { return normalizedPdfRotation(m_rotation + m_turn); }
    // Stores the request less the shared turn, so that rotation() gives the request back: with a
    // turn of 90, asking for 0 stores 270, and 270 + 90 normalizes to 0.
    void setRotation(int degrees) override { m_rotation = normalizedPdfRotation(degrees - m_turn); }
    bool isRotationChanged() const { return rotation() != m_info.rotation; }

    QImage thumbnail(const QSizeF& size, double devicePixelRatio) const override
    {
        return m_engine->thumbnail(m_index, m_rotation, size, devicePixelRatio);
    }

    QImage render(double dpiX, double dpiY) const override
    {
        return m_engine->render(m_index, m_rotation, dpiX, dpiY);
    }

private:
    std::shared_ptr<const PdfEngine> m_engine;
    int m_index;
    // Must stay declared after the engine and index and before m_rotation, because the constructor
    // initializes members in this order and each step reads the earlier ones.
    PdfEngine::PageInfo m_info;
    int m_rotation;
    // Refers to the turn in the document's Private, so a turn of the whole document reaches
    // existing pages without visiting them. Private stays at one heap address, which keeps the
    // reference valid while the document lives.
    const int& m_turn;
};

} // namespace

struct PdfDocument::Private {
    std::shared_ptr<PdfEngine> engine;
    // Guards the links and the outline, read on any thread.
    mutable QMutex linksMutex;
    // A page without links is kept as an empty list; only a missing key means its links have not
    // been read.
    QHash<int, QList<PdfLink>> links;
    std::optional<QList<PdfOutlineItem>> outline;
    // Made when first asked for: a document may declare millions of pages.
    std::unordered_map<int, std::unique_ptr<DocumentPage>> pages;
    // Degrees every page is turned by beyond its own rotation, so turning them all reads none.
    int turn = 0;
    std::unique_ptr<PdfTextIndex> textIndex;
    QUrl url;
};

PdfDocument::PdfDocument(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

// Defaulted here because the unique_ptr can delete Private only where that type is complete.
PdfDocument::~PdfDocument() = default;

namespace {
struct PreloadedDocument {
    QUrl url;
    std::shared_future<std::shared_ptr<PdfDocument>> document;
};
std::mutex preloadMutex;
// A single slot: a later preload() replaces a reading nobody has taken.
std::optional<PreloadedDocument> preloading;
} // namespace

void PdfDocument::preload(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return;
    std::shared_future<std::shared_ptr<PdfDocument>> document
        = BackgroundWork::future([fileURL] { return open(fileURL); });
    // Taken only after the work has been started, so the lock covers just the change of the slot.
    const std::lock_guard lock(preloadMutex);
    preloading = PreloadedDocument{fileURL, std::move(document)};
}

std::optional<std::shared_future<std::shared_ptr<PdfDocument>>> PdfDocument::takePreloading(const QUrl& fileURL)
{
    // Declared outside the locked block, so a reading of another file is let go after the mutex is
    // released.
    std::optional<PreloadedDocument> early;
    {
        const std::lock_guard lock(preloadMutex);
        early = std::exchange(preloading, std::nullopt);
    }
    if (!early || early->url != fileURL)
        return std::nullopt;
    return early->document;
}

std::shared_ptr<PdfDocument> PdfDocument::open(const QUrl& fileURL, const QByteArray& password,
                                              bool* passwordRefused)
{
    // Cleared before the first return, so a URL that is not a local file does not leave a stale
    // refusal with the caller.
    if (passwordRefused)
        *passwordRefused = false;
    if (!fileURL.isLocalFile())
        return nullptr;
    return over(PdfEngine::create(PdfSource::fromFile(fileURL.toLocalFile()), password, passwordRefused), fileURL);
}

std::shared_ptr<PdfDocument> PdfDocument::fromData(const QByteArray& bytes, const QByteArray& password,
                                                  bool* passwordRefused)
{
    return over(PdfEngine::create(PdfSource::fromMemory(bytes), password, passwordRefused), QUrl());
}

std::shared_ptr<PdfDocument> PdfDocument::over(std::shared_ptr<PdfEngine> engine, const QUrl& url)
{
    if (!engine)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->engine = engine;
    d->textIndex = std::make_unique<PdfTextIndex>(engine);
    d->url = url;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(d)));
}

QUrl PdfDocument::documentURL() const
{
    return d->url;
}

int PdfDocument::pageCount() const
{
    return d->engine->pageCount();
}

PdfPage* PdfDocument::page(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    // A missing index gets an empty slot that is filled in place through this reference. The range
    // check above keeps invalid indices from adding slots.
    std::unique_ptr<DocumentPage>& page = d->pages[index];
    if (!page)
        page = std::make_unique<DocumentPage>(d->engine, index, d->turn);
    return page.get();
}

PdfPage* PdfDocument::knownPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    // A page already made has read its facts in its constructor. Otherwise page() is called only
    // once the engine knows them.
    if (const auto found = d->pages.find(index); found != d->pages.end())
        return found->second.get();
    return d->engine->knownPageInfo(index) ? page(index) : nullptr;
}

int PdfDocument::index(const PdfPage* page) const
{
    // The cast gives null for a null pointer as well as for another kind of page.
    const auto* own = dynamic_cast<const DocumentPage*>(page);
    if (!own)
        return -1;
    // A page knows its index but not its document. Page 3 of another document would find an entry
    // here too, so the pointers must also match.
    const auto found = d->pages.find(own->index());
    return found != d->pages.end() && found->second.get() == own ? own->index() : -1;
}

void PdfDocument::rotateAllPages(int degrees)
{
    // Normalizing makes full circles vanish: 270 + 90 is stored as 0, which dataRepresentation()
    // sees as no turn.
    d->turn = normalizedPdfRotation(d->turn + degrees);
}

void PdfDocument::extractAllText() const
{
    d->textIndex->extractAll();
}

bool PdfDocument::isTextExtracted() const
{
    return d->textIndex->extractedPageCount() >= pageCount();
}

QList<PdfSelection> PdfDocument::findString(const QString& text) const
{
    return displayed(findStringUnrotated(text));
}

QList<PdfSelection> PdfDocument::findStringUnrotated(const QString& text) const
{
    QList<PdfSelection> selections;
    for (PdfTextIndex::Match& match : d->textIndex->find(text))
        selections.append(PdfSelection(match.pageIndex, std::move(match.rects)));
    return selections;
}

// Works on its own copy of the list. It goes through page(), which may create pages and read their
// facts, so unlike the unrotated search it belongs to the document's thread. A selection whose
// page is out of range is passed through as it came.
QList<PdfSelection> PdfDocument::displayed(QList<PdfSelection> unrotated) const
{
    for (PdfSelection& selection : unrotated) {
        const PdfPage* page = this->page(selection.pageIndex());
        if (!page)
            continue;
        const QTransform toDisplay = pdfDisplayTransform(page->bounds().size(), page->rotation());
        QList<QRectF> rects = selection.rects();
        for (QRectF& rect : rects)
            rect = toDisplay.mapRect(rect);
        selection = PdfSelection(selection.pageIndex(), std::move(rects));
    }
    return unrotated;
}

PdfPageText PdfDocument::pageText(int index) const
{
    return d->textIndex->page(index);
}

std::optional<PdfPageText> PdfDocument::knownPageText(int index) const
{
    return d->textIndex->knownPage(index);
}

QList<PdfLink> PdfDocument::links(int index) const
{
    if (std::optional<QList<PdfLink>> known = knownLinks(index))
        return *known;
    if (index < 0 || index >= pageCount())
        return {};
    // Read without holding the mutex, so lookups on other threads need not wait for the file. Two
    // threads may therefore read the same page at once; the later insert replaces the earlier
    // list.
    QList<PdfLink> read = d->engine->links(index);
    QMutexLocker lock(&d->linksMutex);
    return *d->links.insert(index, std::move(read));
}

std::optional<QList<PdfLink>> PdfDocument::knownLinks(int index) const
{
    QMutexLocker lock(&d->linksMutex);
    if (const auto found = d->links.constFind(index); found != d->links.cend())
        return found.value();
    return std::nullopt;
}

QList<PdfOutlineItem> PdfDocument::outline() const
{
    if (std::optional<QList<PdfOutlineItem>> known = knownOutline())
        return *known;
    QList<PdfOutlineItem> read = d->engine->outline();
    QMutexLocker lock(&d->linksMutex);
    // Another thread may have stored the outline while this one was reading; the first one stored
    // is kept.
    if (!d->outline)
        d->outline = std::move(read);
    return *d->outline;
}

std::optional<QList<PdfOutlineItem>> PdfDocument::knownOutline() const
{
    QMutexLocker lock(&d->linksMutex);
    return d->outline;
}

QString PdfDocument::pageLabel(int index) const
{
    return d->engine->pageLabel(index);
}

int PdfDocument::pageIndexForLabel(const QString& label) const
{
    return d->engine->pageIndexForLabel(label);
}

bool PdfDocument::isEncrypted() const
{
    return d->engine->isEncrypted();
}

QByteArray PdfDocument::dataRepresentation(PdfFailure* failure) const
{
    // Untouched documents are handed back byte for byte.
    const bool changed = d->turn != 0 || std::any_of(d->pages.cbegin(), d->pages.cend(),
                                                     [](const auto& entry) { return entry.second->isRotationChanged(); });
    // The reason reported if the engine fails without setting one of its own.
    PdfFailure unread = PdfFailure::of(PdfFailure::Kind::sourceUnreadable);
    const std::optional<QByteArray> bytes = d->engine->bytes(&unread);
    if (!bytes) {
        if (failure)
            *failure = unread;
        return {};
    }
    if (!changed)
        return *bytes;
    // Pages never handed out keep the rotation they have in the file, turned with the rest.
    QList<std::optional<int>> rotations(pageCount());
    // Without a shared turn the entries start empty and no page facts are read. With one, the
    // facts of every page are needed: a page stored at 270 under a turn of 180 gets 450,
    // normalized to 90.
    if (d->turn != 0) {
        for (int i = 0; i < pageCount(); ++i)
            rotations[i] = normalizedPdfRotation(d->engine->pageInfo(i).rotation + d->turn);
    }
    for (const auto& [index, page] : d->pages) {
        if (page->isRotationChanged())
            rotations[index] = page->rotation();
    }
    // A failed rewrite becomes an empty array, which write() takes as failure.
    return PdfRotationWriter::rewrite(*bytes, rotations, d->engine->password(), failure)
        .value_or(QByteArray());
}

bool PdfDocument::write(const QString& path, PdfFailure* failure) const
{
    // What a rewrite that gave nothing without saying why reports.
    PdfFailure rewriting = PdfFailure::of(PdfFailure::Kind::nothingWritten);
    const QByteArray data = dataRepresentation(&rewriting);
    // Returning here keeps an empty result from replacing the file at the path.
    if (data.isEmpty()) {
        if (failure)
            *failure = rewriting;
        return false;
    }
    // Despite its name, `written` holds a value only when replacing the file failed.
    if (const std::optional<PlatformFailure> written = AtomicFile::replace(path, data)) {
        if (failure)
            *failure = PdfFailure::of(PdfFailure::Kind::fileNotWritten, *written);
        return false;
    }
    return true;
}

std::shared_ptr<const PdfEngine> PdfDocument::engine() const
{
    // Shared ownership lets background work keep the engine after the document is gone.
    return d->engine;
}

} // namespace quillet
