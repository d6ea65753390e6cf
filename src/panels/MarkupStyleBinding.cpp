#include "panels/MarkupStyleBinding.h"

#include "markup/ImageCanvas.h"

namespace quillet {

void pushMarkupStyle(DocumentModel& document)
{
    if (ImageCanvas* canvas = document.imageCanvas())
        canvas->applyMarkupStyle(document.markupStyle());
}

void editMarkupStyle(DocumentModel* document, const std::function<void(MarkupStyle&)>& edit)
{
    if (!document)
        return;
    MarkupStyle style = document->markupStyle();
    edit(style);
    document->setMarkupStyle(style);
    pushMarkupStyle(*document);
}

void pushImageAdjustments(DocumentModel& document)
{
    ImageCanvas* canvas = document.imageCanvas();
    if (!canvas || canvas->imageAdjustments() == document.imageAdjustments())
        return;
    canvas->setImageAdjustments(document.imageAdjustments());
    // The canvas reports edits through its owner; adjustments alone make a file edited too.
    if (const std::optional<QUrl> url = canvas->loadedURL())
        document.updateImageEditState(*url, *canvas);
}

double AdjustmentBinding::get() const
{
    return m_document ? m_document->imageAdjustments().*m_field : ImageAdjustments().*m_field;
}

void AdjustmentBinding::set(double value) const
{
    if (!m_document)
        return;
    ImageAdjustments adjustments = m_document->imageAdjustments();
    adjustments.*m_field = value;
    m_document->setImageAdjustments(adjustments);
    pushImageAdjustments(*m_document);
}

} // namespace quillet
