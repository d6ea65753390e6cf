// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the markup strip and its panels change the window's current style and colour
// adjustments: through the model's commands, which hand the whole value to the canvas on show,
// so the style also restyles a selected item and the adjustments show at once. Without a canvas
// the model keeps the value and the next canvas takes it. Main thread.

#include "model/DocumentModel.h"

#include <QPointer>
#include <functional>

namespace quillet {

// Changes the model's style with `edit`.
void editMarkupStyle(DocumentModel* document, const std::function<void(MarkupStyle&)>& edit);

// A two-way binding onto one field of the current style.
template <typename T>
class StyleBinding {
public:
    StyleBinding(DocumentModel* document, T MarkupStyle::*field)
        : m_document(document)
        , m_field(field)
    {
    }

    T get() const { return m_document ? m_document->markupStyle().*m_field : MarkupStyle().*m_field; }
    void set(const T& value) const
    {
        editMarkupStyle(m_document, [&](MarkupStyle& style) { style.*m_field = value; });
    }

private:
    QPointer<DocumentModel> m_document;
    T MarkupStyle::*m_field;
};

template <typename T>
StyleBinding<T> styleBinding(DocumentModel* document, T MarkupStyle::*field)
{
    return StyleBinding<T>(document, field);
}

// A two-way binding onto one field of the current colour adjustments.
class AdjustmentBinding {
public:
    AdjustmentBinding(DocumentModel* document, double ImageAdjustments::*field)
        : m_document(document)
        , m_field(field)
    {
    }

    double get() const;
    void set(double value) const;

private:
    QPointer<DocumentModel> m_document;
    double ImageAdjustments::*m_field;
};

inline AdjustmentBinding adjustmentBinding(DocumentModel* document, double ImageAdjustments::*field)
{
    return AdjustmentBinding(document, field);
}

} // namespace quillet
