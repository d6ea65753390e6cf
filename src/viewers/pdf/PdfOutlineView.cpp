// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfOutlineView.h"

#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"

#include <QHeaderView>

namespace quillet {

namespace {

// Shows a PDF's outline as a tree and marks the entry for the page being read. rebuild() fills the
// tree through addItems, which also records each entry that has a destination in m_entries and
// stores its index there on the item. A click goes from item to index to destination; a page
// change searches m_entries for the item to mark. The records hold plain item pointers, so list
// and tree must be emptied and refilled together.
constexpr int destinationRole = Qt::UserRole;

template <typename Entries>
void addItems(const QList<PdfOutlineItem>& entries, QTreeWidgetItem* parent, QTreeWidget* tree, Entries& places)
{
    for (const PdfOutlineItem& entry : entries) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, entry.title);
        item->setToolTip(0, entry.title);
        if (entry.destination) {
            // The size is read before the append, so it equals the new record's index: the third
            // entry with a destination stores 2. Entries without one get an invalid value, which
            // goToItem checks for.
            item->setData(0, destinationRole, QVariant::fromValue(places.size()));
            places.append({item, *entry.destination});
        } else {
            item->setData(0, destinationRole, QVariant());
        }
        addItems(entry.children, item, tree, places);
        item->setExpanded(entry.isOpen);
    }
}

} // namespace

PdfOutlineView::PdfOutlineView(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setFrameShape(QFrame::NoFrame);
    setUniformRowHeights(true);
    setTextElideMode(Qt::ElideRight);
    setAccessibleName(QStringLiteral("目录"));
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { goToItem(item); });
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { goToItem(item); });
    // Folding changes which items are visible, so the mark may have to move to a closed ancestor
    // or back to the entry inside it.
    connect(this, &QTreeWidget::itemCollapsed, this, [this] { markCurrentSection(); });
    connect(this, &QTreeWidget::itemExpanded, this, [this] { markCurrentSection(); });
}

void PdfOutlineView::setPdfView(PdfView* view)
{
    if (m_view == view)
        return;
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_view = view;
    if (view) {
        m_connections.append(connect(view, &PdfView::documentChanged, this, [this] { refresh(); }));
        m_connections.append(connect(view, &PdfView::currentPageChanged, this, [this] { markCurrentSection(); }));
        // The signal comes from the QObject destructor, when the PdfView part is already gone, so
        // the pointer is dropped before refresh() could use it.
        m_connections.append(connect(view, &QObject::destroyed, this, [this] {
            m_view = nullptr;
            refresh();
        }));
    }
    refresh();
}

void PdfOutlineView::refresh()
{
    if (isVisible()) {
        rebuild();
        return;
    }
    // Several changes while hidden cost a single rebuild, done by showEvent.
    m_stale = true;
}

void PdfOutlineView::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (m_stale)
        rebuild();
}

void PdfOutlineView::rebuild()
{
    m_stale = false;
    const std::shared_ptr<PdfDocument> document = m_view ? m_view->document() : nullptr;
    // An unchanged document keeps its tree, and with it what the reader has folded. Without a
    // document the shortcut also needs an empty tree, so leftover items are cleared.
    if (document == m_document && (document || topLevelItemCount() == 0)) {
        markCurrentSection();
        return;
    }
    m_document = document;
    m_entries.clear();
    clear();
    if (m_document)
        addItems(m_document->outline(), nullptr, this, m_entries);
    markCurrentSection();
}

void PdfOutlineView::markCurrentSection()
{
    const int page = m_view ? m_view->currentPageIndex() : -1;
    QTreeWidgetItem* reading = nullptr;
    int readingPage = -1;
    // The latest start at or before the page; among equals, the last one of the outline.
    for (const Entry& entry : m_entries) {
        const int start = entry.destination.pageIndex;
        // With starts 0, 4, 4 and 9 and page 6, the choice moves to 0, the first 4, then the
        // second 4; 9 lies beyond the page. Scanning the whole list means the starts need not be
        // sorted.
        if (start <= page && start >= readingPage) {
            reading = entry.item;
            readingPage = start;
        }
    }
    // An entry inside a closed one is marked by the outermost closed one around it.
    for (QTreeWidgetItem* parent = reading ? reading->parent() : nullptr; parent; parent = parent->parent())
        if (!parent->isExpanded())
            reading = parent;
    const QSignalBlocker quiet(this);
    // Null when no entry starts at or before the page, which leaves nothing marked.
    setCurrentItem(reading);
    if (reading)
        scrollToItem(reading);
    else
        clearSelection();
}

void PdfOutlineView::goToItem(QTreeWidgetItem* item)
{
    if (!item || !m_view)
        return;
    const QVariant place = item->data(0, destinationRole);
    if (!place.isValid() || place.toInt() >= m_entries.size())
        return;
    m_view->goToLinkDestination(m_entries[place.toInt()].destination);
    // The keys go back to the pages, as after a thumbnail click.
    m_view->setFocus(Qt::OtherFocusReason);
}

} // namespace quillet
