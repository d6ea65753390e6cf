// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/MarkupStyleBinding.h"

namespace quillet {

// Changes part of the model's style or adjustments by copying the whole value, editing the copy
// and handing it back, so the other fields keep their values and the change goes through the
// model's apply command.
void editMarkupStyle(DocumentModel* document, const std::function<void(MarkupStyle&)>& edit)
{
    if (!document)
        return;
    MarkupStyle style = document->markupStyle();
    edit(style);
    document->applyMarkupStyle(style);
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
    m_document->applyImageAdjustments(adjustments);
}

} // namespace quillet
