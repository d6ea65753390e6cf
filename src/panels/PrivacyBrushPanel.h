// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The brush settings popover of the mosaic and blur tools: brush size (8…160, whole steps) and
// edge softness (0…1 in steps of 0.05), each with a header that shows its value. Every slider
// step writes the model's style and pushes it to the canvas. Main thread.

#include "model/DocumentModel.h"
#include "platform/CoalescedRefresh.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QSlider;

namespace quillet {

class PrivacyBrushPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 230;

    explicit PrivacyBrushPanel(DocumentModel* document, QWidget* parent = nullptr);

    // The header values: the size's whole part, the softness in percent.
    static QString brushSizeText(double size);
    static QString edgeSoftnessText(double softness);

    QSlider* brushSizeSlider() const { return m_size; }
    QSlider* edgeSoftnessSlider() const { return m_softness; }
    QLabel* brushSizeValue() const { return m_sizeValue; }
    QLabel* edgeSoftnessValue() const { return m_softnessValue; }

private:
    void refresh();

    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;
    QSlider* m_size = nullptr;
    QSlider* m_softness = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLabel* m_softnessValue = nullptr;
};

} // namespace quillet
