// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outline of the PDF a page view shows, as a tree in the sidebar place: an entry goes to its
// place on click or Return, as a link does, and the entry of the section being read is marked
// (the last one that starts at or before the current page; under a closed entry, that entry).
// Its owner, the window content, hands it the live page view on every refresh. Main thread.

#include "pdf/PdfLink.h"

#include <QList>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

namespace quillet {

class PdfDocument;
class PdfView;

class PdfOutlineView : public QTreeWidget {
    Q_OBJECT

public:
    explicit PdfOutlineView(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(220, 400); }

    PdfView* pdfView() const { return m_view; }
    // Binds the tree to `view` (none shows nothing) unless it already is.
    void setPdfView(PdfView* view);
    // The entry marked as the one being read; none without an outline.
    QTreeWidgetItem* markedItem() const { return currentItem(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Rebuilt while shown; a hidden tree reads no outline and is rebuilt when it appears.
    void refresh();
    void rebuild();
    void markCurrentSection();
    void goToItem(QTreeWidgetItem* item);

    QPointer<PdfView> m_view;
    std::shared_ptr<PdfDocument> m_document;
    bool m_stale = false;
    QList<QMetaObject::Connection> m_connections;
    // Every entry with a place, in the outline's order, and that place.
    struct Entry {
        QTreeWidgetItem* item;
        PdfDestination destination;
    };
    QList<Entry> m_entries;
};

} // namespace quillet
