// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ImageAdjustmentsPanel.h"

#include "panels/MarkupStyleBinding.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

// Builds three slider rows and a reset button over a document's image adjustments and keeps them
// in step with it. A moved slider writes one field through adjustmentBinding; m_refresh follows
// the model's imageAdjustmentsChanged and calls refresh(), which puts the stored values into the
// labels and sliders. A value label therefore shows what the model holds, not where the slider
// stands. The constructor must install the vertical layout before it calls adjustmentRow, which
// appends to layout().
ImageAdjustmentsPanel::ImageAdjustmentsPanel(DocumentModel* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_refresh(this, [this] { refresh(); })
{
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("调整颜色"), this);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    stack->addWidget(title);

    adjustmentRow(QStringLiteral("亮度"), {&ImageAdjustments::brightness, -1, 1});
    adjustmentRow(QStringLiteral("对比度"), {&ImageAdjustments::contrast, 0, 2});
    adjustmentRow(QStringLiteral("饱和度"), {&ImageAdjustments::saturation, 0, 2});

    auto* last = new QHBoxLayout;
    last->addStretch();
    m_reset = new QPushButton(QStringLiteral("还原"), this);
    m_reset->setAutoDefault(false);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // m_document turns null once the document is destroyed; a click after that does nothing.
        if (!m_document)
            return;
        m_document->applyImageAdjustments(ImageAdjustments());
    });
    last->addWidget(m_reset);
    stack->addLayout(last);

    if (document)
        m_refresh.follow(document, &DocumentModel::imageAdjustmentsChanged);
    // The change signal only reports later changes, so the first values are read here.
    refresh();
}

void ImageAdjustmentsPanel::adjustmentRow(const QString& title, Row row)
{
    QFont text = font();
    text.setPixelSize(12);
    auto* line = new QHBoxLayout;
    auto* name = new QLabel(title, this);
    name->setFont(text);
    name->setFixedWidth(54);
    name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(name);

    auto* slider = new QSlider(Qt::Horizontal, this);
    // QSlider holds whole numbers, so -1 to 1 becomes -1000 to 1000 and 0 to 2 becomes 0 to 2000.
    slider->setRange(int(std::lround(row.minimum * stepsPerUnit)), int(std::lround(row.maximum * stepsPerUnit)));
    slider->setPageStep(stepsPerUnit / 10);
    slider->setAccessibleName(title);
    // The row's pointer to member picks the value to write; position 250 writes 0.25.
    connect(slider, &QSlider::valueChanged, this, [this, field = row.field](int position) {
        adjustmentBinding(m_document.data(), field).set(double(position) / stepsPerUnit);
    });
    line->addWidget(slider, 1);

    // Digits of one width, so the value does not jitter while the slider moves.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(12);
    auto* value = new QLabel(this);
    value->setFont(digits);
    value->setFixedWidth(42);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);

    static_cast<QVBoxLayout*>(layout())->addLayout(line);
    // The three lists run in parallel: refresh() uses one index for a row's field, slider and
    // label.
    m_rows << row;
    m_sliders << slider;
    m_values << value;
}

void ImageAdjustmentsPanel::refresh()
{
    if (!m_document)
        return;
    for (int i = 0; i < m_rows.size(); ++i) {
        const double value = m_document->imageAdjustments().*m_rows[i].field;
        m_values[i]->setText(QString::asprintf("%.2f", value));
        // Unblocked, setValue would send the rounded position back to the model: a stored 0.12345
        // would turn into 0.123.
        const QSignalBlocker quiet(m_sliders[i]);
        m_sliders[i]->setValue(int(std::lround(value * stepsPerUnit)));
    }
}

} // namespace quillet
