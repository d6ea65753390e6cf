#pragma once
// The content of a viewer window: the document list beside the viewer for the selected file, or
// the empty state when nothing is selected. It owns no data; it redraws from its DocumentModel,
// coalescing the model's change announcements to one refresh per event-loop turn.

#include "model/DocumentModel.h"

#include <QPointer>
#include <QWidget>

class QSplitter;
class QStackedWidget;
class QLabel;

namespace quillet {

class DocumentListView;
class EmptyStateView;

class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(DocumentModel* model, QWidget* parent = nullptr);

    DocumentModel* document() const { return m_model; }
    DocumentListView* documentList() const { return m_list; }
    EmptyStateView* emptyState() const { return m_emptyState; }

Q_SIGNALS:
    // A selected file is on screen (the window may now be revealed).
    void selectedFileShown();

private:
    void scheduleRefresh();
    void refresh();

    QPointer<DocumentModel> m_model;
    QSplitter* m_splitter = nullptr;
    DocumentListView* m_list = nullptr;
    QStackedWidget* m_viewer = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    QLabel* m_selectedFileView = nullptr;
    bool m_refreshScheduled = false;
};

} // namespace quillet
