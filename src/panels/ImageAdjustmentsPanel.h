// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour adjustment popover's content: brightness, contrast and saturation sliders with
// their values, and "还原". Every slider step writes the model's adjustments and hands them to
// the canvas, which redoes its image only for a real difference. Main thread.

#include "model/DocumentModel.h"
#include "platform/CoalescedRefresh.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

namespace quillet {

class ImageAdjustmentsPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 320;
    // Slider positions per unit of a value: fine enough to feel continuous.
    static constexpr int stepsPerUnit = 1000;

    explicit ImageAdjustmentsPanel(DocumentModel* document, QWidget* parent = nullptr);

    // Brightness, contrast, saturation.
    const QList<QSlider*>& sliders() const { return m_sliders; }
    const QList<QLabel*>& valueLabels() const { return m_values; }
    QPushButton* resetButton() const { return m_reset; }

private:
    struct Row {
        double ImageAdjustments::*field;
        double minimum;
        double maximum;
    };
    void adjustmentRow(const QString& title, Row row);
    void refresh();

    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;
    QList<Row> m_rows;
    QList<QSlider*> m_sliders;
    QList<QLabel*> m_values;
    QPushButton* m_reset = nullptr;
};

} // namespace quillet
