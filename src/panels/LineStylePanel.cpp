// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/LineStylePanel.h"

#include "panels/LineWidthRow.h"
#include "panels/MarkupStyleBinding.h"
#include "panels/PanelToggleButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillet {

namespace {
// Builds a column of width rows, dash buttons and option toggles, and keeps it in step with the
// model's markup style. A click writes one style field through styleBinding; the click handlers do
// not touch the controls themselves. Their marks change in refresh, which reads the whole style,
// once at construction and again through m_refresh after markupStyleChanged. The dash buttons have
// to stay in the order of allMarkupDashStyles, because refresh and dashButton match them by
// position.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}
} // namespace

const QList<double>& LineStylePanel::lineWidths()
{
    static const QList<double> widths{1, 2, 3, 5, 8};
    return widths;
}

LineStylePanel::LineStylePanel(DocumentModel* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_refresh(this, [this] { refresh(); })
{
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 10, 10, 10);
    stack->setSpacing(6);

    for (double lineWidth : lineWidths()) {
        auto* row = new LineWidthRow(lineWidth, this);
        // m_document is read at click time: if the model is gone the QPointer is null and
        // editMarkupStyle returns without a change.
        connect(row, &QAbstractButton::clicked, this,
                [this, lineWidth] { styleBinding(m_document.data(), &MarkupStyle::lineWidth).set(lineWidth); });
        m_rows << row;
        stack->addWidget(row, 0, Qt::AlignHCenter);
    }
    stack->addWidget(divider(this));

    auto* dashes = new QHBoxLayout;
    dashes->setSpacing(12);
    dashes->addStretch();
    // makeDashButton appends to m_dashButtons, so these three calls also fix the index by which
    // each style is found later.
    dashes->addWidget(makeDashButton(MarkupDashStyle::solid, QStringLiteral("minus"), QStringLiteral("实线")));
    dashes->addWidget(makeDashButton(MarkupDashStyle::dashed, QStringLiteral("line.dashed"), QStringLiteral("虚线")));
    dashes->addWidget(makeDashButton(MarkupDashStyle::dotted, QStringLiteral("ellipsis"), QStringLiteral("点线")));
    dashes->addStretch();
    stack->addLayout(dashes);
    stack->addWidget(divider(this));

    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    options->addStretch();
    options->addWidget(m_arrowAtStart = makeOptionButton(QStringLiteral("arrow.left"), &MarkupStyle::arrowAtStart));
    options->addWidget(m_arrowAtEnd = makeOptionButton(QStringLiteral("arrow.right"), &MarkupStyle::arrowAtEnd));
    options->addWidget(m_shadow = makeOptionButton(QStringLiteral("shadow"), &MarkupStyle::hasShadow));
    options->addStretch();
    stack->addLayout(options);

    m_arrowAtStart->setAccessibleName(QStringLiteral("起点箭头"));
    m_arrowAtEnd->setAccessibleName(QStringLiteral("终点箭头"));
    m_shadow->setAccessibleName(QStringLiteral("阴影"));

    if (document)
        m_refresh.follow(document, &DocumentModel::markupStyleChanged);
    refresh();
}

// An unlisted style gives index -1, for which QList::value returns a null pointer instead of
// failing.
PanelToggleButton* LineStylePanel::dashButton(MarkupDashStyle style) const
{
    return m_dashButtons.value(allMarkupDashStyles().indexOf(style));
}

PanelToggleButton* LineStylePanel::makeDashButton(MarkupDashStyle style, const QString& systemImage,
                                                  const QString& name)
{
    auto* button = new PanelToggleButton(PanelToggleButton::squareBox, this);
    button->setSymbol(systemImage);
    button->setAccessibleName(name);
    connect(button, &QAbstractButton::clicked, this,
            [this, style] { styleBinding(m_document.data(), &MarkupStyle::dashStyle).set(style); });
    m_dashButtons << button;
    return button;
}

PanelToggleButton* LineStylePanel::makeOptionButton(const QString& systemImage, bool MarkupStyle::*field)
{
    auto* button = new PanelToggleButton(PanelToggleButton::squareBox, this);
    button->setSymbol(systemImage);
    connect(button, &QAbstractButton::clicked, this, [this, field] {
        // The new value is the opposite of what the model holds at the click, not of what the
        // button shows, so a refresh still pending cannot turn the option the wrong way.
        const StyleBinding<bool> binding = styleBinding(m_document.data(), field);
        binding.set(!binding.get());
    });
    return button;
}

void LineStylePanel::refresh()
{
    if (!m_document)
        return;
    const MarkupStyle& style = m_document->markupStyle();
    // Widths are compared exactly: a style width of 4 matches none of 1, 2, 3, 5 and 8 and leaves
    // every row unchecked.
    for (LineWidthRow* row : m_rows)
        row->setShowsCheckmark(style.lineWidth == row->lineWidth());
    for (int i = 0; i < m_dashButtons.size(); ++i)
        m_dashButtons[i]->setOn(style.dashStyle == allMarkupDashStyles()[i]);
    m_arrowAtStart->setOn(style.arrowAtStart);
    m_arrowAtEnd->setOn(style.arrowAtEnd);
    m_shadow->setOn(style.hasShadow);
}

} // namespace quillet
