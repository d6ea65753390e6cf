#include "model/DocumentModel.h"

#include "markup/ImageCanvas.h"
#include "imageio/DesktopThumbnailCache.h"
#include "imageio/ImageLoading.h"
#include "model/WeakReference.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPageView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QThreadPool>
#include <memory>

namespace quillet {

namespace {

constexpr int imageThumbnailPixelSize = 320;
const QSizeF pdfThumbnailSize(180, 220); // points

struct MadeThumbnail {
    QImage image;
    bool shareable = true; // false for what must not leave the window: an encrypted PDF's page
};

// The PDF the window has already opened, with its first page's rotation, so the thumbnail
// job parses nothing again.
struct OpenedPdf {
    std::shared_ptr<const PdfEngine> engine;
    int rotation = 0;
    // Or the file still being read, whose engine is waited for here.
    std::optional<std::shared_future<std::shared_ptr<PdfDocument>>> reading;
};

MadeThumbnail decodeThumbnail(const OpenFile& file, const QByteArray& pdfPassword, OpenedPdf opened)
{
    switch (file.kind) {
    case DocKind::pdf: {
        if (!opened.engine && opened.reading) {
            if (const std::shared_ptr<PdfDocument> document = opened.reading->get())
                opened = {document->engine(), document->engine()->pageInfo(0).rotation, {}};
        }
        if (!opened.engine) {
            const std::shared_ptr<PdfDocument> document = PdfDocument::open(file.url, pdfPassword);
            const PdfPage* page = document ? document->page(0) : nullptr;
            if (!page)
                return {QImage(), false};
            opened = {document->engine(), page->rotation(), {}};
        }
        return {opened.engine->thumbnail(0, opened.rotation, pdfThumbnailSize), !opened.engine->isEncrypted()};
    }
    case DocKind::image: return {ImageLoading::loadThumbnail(file.url, imageThumbnailPixelSize)};
    case DocKind::none: break;
    }
    return {};
}

// Runs on a pool thread; touches nothing of the model. The desktop's thumbnail cache is asked
// first (unless `fromFile`) and told about every thumbnail made here that may be shared.
QImage makeThumbnail(const OpenFile& file, bool fromFile, const QByteArray& pdfPassword, const OpenedPdf& opened)
{
    if (file.kind == DocKind::none)
        return {};
    const std::optional<DesktopThumbnailCache::Source> source = DesktopThumbnailCache::source(file.url);
    if (source && !fromFile) {
        const QSize bounds = file.kind == DocKind::pdf
            ? pdfThumbnailSize.toSize()
            : QSize(imageThumbnailPixelSize, imageThumbnailPixelSize);
        if (QImage cached = DesktopThumbnailCache::find(*source, bounds); !cached.isNull())
            return cached;
    }
    const MadeThumbnail thumbnail = decodeThumbnail(file, pdfPassword, opened);
    if (source && thumbnail.shareable)
        DesktopThumbnailCache::store(*source, thumbnail.image);
    return thumbnail.image;
}

} // namespace

void DocumentModel::requestThumbnail(const OpenFile& file)
{
    if (m_thumbnailCache.contains(file.url) || m_thumbnailRequests.contains(file.url))
        return;
    m_thumbnailRequests.insert(file.url);
    const bool fromFile = m_rewrittenThumbnailURLs.remove(file.url);
    const QByteArray pdfPassword = m_pdfPasswords.value(file.url);
    OpenedPdf opened;
    if (const std::shared_ptr<PdfDocument> document = m_pdfDocumentCache.value(file.url)) {
        if (const PdfPage* page = document->page(0))
            opened = {document->engine(), page->rotation(), {}};
    } else if (m_pdfReadings.contains(file.url)) {
        opened.reading = m_pdfReadings.value(file.url);
    }
    auto model = std::make_shared<WeakReference<DocumentModel>>(this);
    QThreadPool::globalInstance()->start([model, file, fromFile, pdfPassword, opened] {
        const QImage thumbnail = makeThumbnail(file, fromFile, pdfPassword, opened);
        // Through the application object, which outlives every window's model.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, file, thumbnail] {
                DocumentModel* self = model->value.data();
                if (!self)
                    return;
                self->m_thumbnailRequests.remove(file.url);
                const bool stillOpen = std::any_of(self->m_openFiles.cbegin(), self->m_openFiles.cend(),
                                                   [&file](const OpenFile& entry) { return entry.id == file.id; });
                if (stillOpen && !thumbnail.isNull())
                    self->setThumbnail(file.url, thumbnail);
            },
            Qt::QueuedConnection);
    });
}

QList<FileInfo> DocumentModel::fileInfo() const
{
    const std::optional<OpenFile> file = selectedFile();
    if (!file)
        return {};
    QList<FileInfo> rows;
    rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("名称"), QFileInfo(file->url.path()).fileName()});

    const QFileInfo attributes(file->url.toLocalFile());
    if (file->url.isLocalFile() && attributes.exists() && attributes.isFile()) {
        rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("大小"),
                             QLocale().formattedDataSize(attributes.size(), 1, QLocale::DataSizeSIFormat)});
    }

    if (file->kind == DocKind::pdf) {
        if (const auto* view = pdfPageView()) {
            if (const std::shared_ptr<PdfDocument> document = view->document())
                rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("页数"),
                                     QString::number(document->pageCount()) + QStringLiteral(" 页")});
        }
    } else if (file->kind == DocKind::image) {
        if (const auto* canvas = imageCanvas()) {
            const QImage image = canvas->image();
            const QSize size = canvas->tiledImage() ? canvas->tiledImage()->size() : image.size();
            if (!size.isEmpty())
                rows.append(FileInfo{QUuid::createUuid(), QStringLiteral("尺寸"),
                                     QString::number(size.width()) + QStringLiteral(" × ")
                                         + QString::number(size.height()) + QStringLiteral(" 像素")});
        }
    }
    return rows;
}

} // namespace quillet
