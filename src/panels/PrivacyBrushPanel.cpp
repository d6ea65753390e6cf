// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/PrivacyBrushPanel.h"

#include "platform/SystemColors.h"
#include "panels/MarkupStyleBinding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {
// The softness slider moves in twentieths.
constexpr int softnessSteps = 20;

// Ties two sliders to the model's brush style in both directions. Moving a slider writes through a
// style binding; the model's change signal then leads to refresh(), which sets the header texts
// and slider positions with the sliders' signals blocked. The headers are therefore filled from
// the model, not from the slider handlers.
QLabel* headerValue(QWidget* parent, const QFont& font)
{
    auto* value = new QLabel(parent);
    value->setFont(font);
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryLabel());
    value->setPalette(palette);
    return value;
}
} // namespace

QString PrivacyBrushPanel::brushSizeText(double size)
{
    // Drops the fraction, while the slider rounds: 12.9 reads 12 here but puts the slider at 13.
    return QString::number(qint64(std::trunc(size)));
}

// A softness of 0.125 gives 12.5 and reads 13%.
QString PrivacyBrushPanel::edgeSoftnessText(double softness)
{
    // std::round rounds halves away from zero.
    return QString::number(qint64(std::round(softness * 100))) + QLatin1Char('%');
}

PrivacyBrushPanel::PrivacyBrushPanel(DocumentModel* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_refresh(this, [this] { refresh(); })
{
    setFixedWidth(width);
    QFont text = font();
    text.setPixelSize(12);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);

    // Adds its row to the stack at once, so each call must come before its slider is added.
    const auto header = [&](const QString& title, QLabel*& value) {
        auto* row = new QHBoxLayout;
        auto* name = new QLabel(title, this);
        name->setFont(text);
        row->addWidget(name);
        row->addStretch();
        value = headerValue(this, text);
        row->addWidget(value);
        stack->addLayout(row);
    };

    header(QStringLiteral("画笔大小"), m_sizeValue);
    m_size = new QSlider(Qt::Horizontal, this);
    m_size->setRange(8, 160);
    m_size->setSingleStep(1);
    m_size->setPageStep(8);
    m_size->setAccessibleName(QStringLiteral("画笔大小"));
    stack->addWidget(m_size);

    header(QStringLiteral("边缘柔和"), m_softnessValue);
    m_softness = new QSlider(Qt::Horizontal, this);
    m_softness->setRange(0, softnessSteps);
    m_softness->setSingleStep(1);
    m_softness->setPageStep(2);
    m_softness->setAccessibleName(QStringLiteral("边缘柔和"));
    stack->addWidget(m_softness);

    // Connected after setRange(), which raises the slider's initial 0 to 8 and would otherwise
    // write that 8 into the model.
    connect(m_size, &QSlider::valueChanged, this,
            [this](int value) { styleBinding(m_document.data(), &MarkupStyle::privacyBrushSize).set(value); });
    // The cast avoids integer division: step 7 gives 0.35, not 0.
    connect(m_softness, &QSlider::valueChanged, this, [this](int value) {
        styleBinding(m_document.data(), &MarkupStyle::privacyEdgeSoftness).set(double(value) / softnessSteps);
    });
    if (document)
        m_refresh.follow(document, &DocumentModel::markupStyleChanged);
    refresh();
}

void PrivacyBrushPanel::refresh()
{
    if (!m_document)
        return;
    const MarkupStyle& style = m_document->markupStyle();
    m_sizeValue->setText(brushSizeText(style.privacyBrushSize));
    m_softnessValue->setText(edgeSoftnessText(style.privacyEdgeSoftness));
    // A slider shows the nearest step; it writes only when the user moves it.
    const QSignalBlocker sizeQuiet(m_size);
    const QSignalBlocker softnessQuiet(m_softness);
    // The slider clamps to its range, so a size of 200 shows at 160 while the header reads 200.
    m_size->setValue(int(std::lround(style.privacyBrushSize)));
    // A softness of 0.33 gives 6.6 and lands on step 7, while the header still reads 33%.
    m_softness->setValue(int(std::lround(style.privacyEdgeSoftness * softnessSteps)));
}

} // namespace quillet
