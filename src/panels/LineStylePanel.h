// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line style popover's content: the five line widths, the three dash styles and the arrow
// start, arrow end and shadow options. Every click writes the model's style and pushes it to the
// canvas; the panel follows the model while it is open. Main thread.

#include "markup/MarkupDashStyle.h"
#include "model/DocumentModel.h"
#include "platform/CoalescedRefresh.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace quillet {

class LineWidthRow;
class PanelToggleButton;

class LineStylePanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 132;
    static const QList<double>& lineWidths();

    explicit LineStylePanel(DocumentModel* document, QWidget* parent = nullptr);

    const QList<LineWidthRow*>& lineWidthRows() const { return m_rows; }
    PanelToggleButton* dashButton(MarkupDashStyle style) const;
    PanelToggleButton* arrowAtStartButton() const { return m_arrowAtStart; }
    PanelToggleButton* arrowAtEndButton() const { return m_arrowAtEnd; }
    PanelToggleButton* shadowButton() const { return m_shadow; }

private:
    PanelToggleButton* makeDashButton(MarkupDashStyle style, const QString& systemImage, const QString& name);
    PanelToggleButton* makeOptionButton(const QString& systemImage, bool MarkupStyle::*field);
    void refresh();

    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;
    QList<LineWidthRow*> m_rows;
    QList<PanelToggleButton*> m_dashButtons;
    PanelToggleButton* m_arrowAtStart = nullptr;
    PanelToggleButton* m_arrowAtEnd = nullptr;
    PanelToggleButton* m_shadow = nullptr;
};

} // namespace quillet
