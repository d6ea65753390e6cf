#include "pdf/PdfDocument.h"

#include <poppler-qt6.h>

namespace quillet {

struct PdfDocument::Private {
    std::unique_ptr<Poppler::Document> poppler;
    QUrl url;
};

PdfDocument::PdfDocument(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

PdfDocument::~PdfDocument() = default;

std::shared_ptr<PdfDocument> PdfDocument::open(const QUrl& fileURL)
{
    if (!fileURL.isLocalFile())
        return nullptr;
    std::unique_ptr<Poppler::Document> poppler = Poppler::Document::load(fileURL.toLocalFile());
    if (!poppler || poppler->isLocked())
        return nullptr;
    auto d = std::make_unique<Private>();
    d->poppler = std::move(poppler);
    d->url = fileURL;
    return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(d)));
}

QUrl PdfDocument::documentURL() const
{
    return d->url;
}

int PdfDocument::pageCount() const
{
    return d->poppler->numPages();
}

} // namespace quillet
