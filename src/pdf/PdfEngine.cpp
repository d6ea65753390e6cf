#include "pdf/PdfEngine.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QMutex>
#include <atomic>
#include <cmath>
#include <vector>

namespace quillet {

// A poppler document reading the engine's bytes in place. Handed a byte array, poppler makes a
// private copy of the whole file for every document; through a read-only buffer over a shared
// copy of the array it reads the one copy the engine holds.
struct PooledDocument {
    QByteArray bytes;
    QBuffer device;
    std::unique_ptr<Poppler::Document> poppler;
};

// poppler takes the one password as either the user or the owner password.
static std::unique_ptr<PooledDocument> loadPoppler(const QByteArray& bytes, const QByteArray& password,
                                                   bool* passwordRefused = nullptr)
{
    auto doc = std::make_unique<PooledDocument>();
    doc->bytes = bytes;
    doc->device.setBuffer(&doc->bytes);
    if (!doc->device.open(QIODevice::ReadOnly))
        return nullptr;
    doc->poppler = Poppler::Document::load(&doc->device, password, password);
    if (doc->poppler && doc->poppler->isLocked() && passwordRefused)
        *passwordRefused = true;
    if (!doc->poppler || doc->poppler->isLocked())
        return nullptr;
    doc->poppler->setRenderHint(Poppler::Document::Antialiasing);
    doc->poppler->setRenderHint(Poppler::Document::TextAntialiasing);
    return doc;
}

namespace {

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

} // namespace

int normalizedPdfRotation(int degrees)
{
    int r = (degrees / 90 * 90) % 360;
    return r < 0 ? r + 360 : r;
}

QTransform pdfDisplayTransform(const QSizeF& size, int rotation)
{
    const double w = size.width();
    const double h = size.height();
    switch (normalizedPdfRotation(rotation)) {
    case 90:
        return QTransform(0, 1, -1, 0, h, 0);
    case 180:
        return QTransform(-1, 0, 0, -1, w, h);
    case 270:
        return QTransform(0, -1, 1, 0, 0, w);
    default:
        return QTransform();
    }
}

// A caller that finds no idle document opens another from the bytes, so no document is ever
// used by two threads; what comes back beyond a couple is dropped, since every document holds
// its own parsed objects and the renders that need them are few at a time.
struct PdfEngine::Pool {
    static constexpr int maxIdle = 2;

    QMutex mutex;
    std::vector<std::unique_ptr<PooledDocument>> idle;
    int lent = 0;
    std::atomic<int> renders = 0;
    QByteArray bytes;
    QByteArray password;

    std::unique_ptr<PooledDocument> take()
    {
        {
            QMutexLocker lock(&mutex);
            ++lent;
            if (!idle.empty()) {
                std::unique_ptr<PooledDocument> doc = std::move(idle.back());
                idle.pop_back();
                return doc;
            }
        }
        return loadPoppler(bytes, password);
    }

    void giveBack(std::unique_ptr<PooledDocument> doc)
    {
        QMutexLocker lock(&mutex);
        lent = std::max(0, lent - 1);
        if (doc && int(idle.size()) < maxIdle)
            idle.push_back(std::move(doc));
    }

    void keepOneIdle()
    {
        std::vector<std::unique_ptr<PooledDocument>> dropped;
        QMutexLocker lock(&mutex);
        while (idle.size() > 1) {
            dropped.push_back(std::move(idle.back()));
            idle.pop_back();
        }
    }
};

namespace {

class Lease {
public:
    explicit Lease(PdfEngine::Pool& pool)
        : m_pool(pool)
        , m_doc(pool.take())
    {
    }
    ~Lease() { m_pool.giveBack(std::move(m_doc)); }
    Poppler::Document* get() const { return m_doc ? m_doc->poppler.get() : nullptr; }

private:
    PdfEngine::Pool& m_pool;
    std::unique_ptr<PooledDocument> m_doc;
};

} // namespace

PdfEngine::~PdfEngine() = default;

std::shared_ptr<PdfEngine> PdfEngine::create(const QByteArray& bytes, const QByteArray& password,
                                             bool* passwordRefused)
{
    if (passwordRefused)
        *passwordRefused = false;
    std::unique_ptr<PooledDocument> doc = loadPoppler(bytes, password, passwordRefused);
    if (!doc)
        return nullptr;
    const int count = doc->poppler->numPages();
    if (count <= 0)
        return nullptr;
    std::shared_ptr<PdfEngine> engine(new PdfEngine);
    engine->m_bytes = bytes;
    engine->m_encrypted = doc->poppler->isEncrypted();
    if (engine->m_encrypted)
        engine->m_password = password;
    engine->m_pages.reserve(count);
    bool anyPage = false;
    for (int i = 0; i < count; ++i) {
        PageInfo info;
        if (std::unique_ptr<Poppler::Page> page = doc->poppler->page(i)) {
            anyPage = true;
            info.rotation = degreesOf(page->orientation());
            // pageSizeF() is the crop box as the file displays it.
            const QSizeF shown = page->pageSizeF();
            info.size = info.rotation % 180 == 0 ? shown : shown.transposed();
        }
        engine->m_pages.append(info);
    }
    // A page tree that loops or points nowhere leaves nothing to show: as unreadable as no PDF.
    if (!anyPage)
        return nullptr;
    engine->m_pool = std::make_unique<Pool>();
    engine->m_pool->bytes = bytes;
    engine->m_pool->password = engine->m_password;
    engine->m_pool->idle.push_back(std::move(doc));
    return engine;
}

QImage PdfEngine::render(int pageIndex, int rotation, double dpiX, double dpiY) const
{
    return renderSlice(pageIndex, rotation, dpiX, dpiY, QRect(-1, -1, -1, -1));
}

QImage PdfEngine::renderRegion(int pageIndex, int rotation, double dpi, const QRect& region) const
{
    if (region.isEmpty())
        return {};
    return renderSlice(pageIndex, rotation, dpi, dpi, region);
}

QImage PdfEngine::renderSlice(int pageIndex, int rotation, double dpiX, double dpiY, const QRect& region) const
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
    // poppler adds the file's own rotation to the one asked for.
    const int extra = rotation - m_pages[pageIndex].rotation;
    return page->renderToImage(dpiX, dpiY, region.x(), region.y(), region.width(), region.height(),
                               popplerRotation(extra));
}

int PdfEngine::instanceCount() const
{
    QMutexLocker lock(&m_pool->mutex);
    return int(m_pool->idle.size()) + m_pool->lent;
}

void PdfEngine::releaseIdleInstances() const
{
    m_pool->keepOneIdle();
}

int PdfEngine::renderCount() const
{
    return m_pool->renders;
}

PdfPageText PdfEngine::extractText(int pageIndex) const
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
    // Boxes come in the file's displayed orientation; store them unrotated so a later rotation
    // only changes the mapping, not the index.
    const PageInfo& info = m_pages[pageIndex];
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

} // namespace quillet
