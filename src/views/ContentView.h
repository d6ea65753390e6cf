// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The content of a viewer window: the document list beside the viewer for the selected file, or
// the empty state when nothing is selected. It owns no data; it redraws from its DocumentModel,
// coalescing the model's change announcements to one refresh per event-loop turn. The widgets of
// a window report failures into the model's errorMessage; this view alone shows them.

#include "platform/CoalescedRefresh.h"
#include "model/DocumentModel.h"

#include <QPointer>
#include <QWidget>

class QSplitter;
class QStackedWidget;
class QLabel;

namespace quillet {

class DocumentListView;
class EmptyStateView;
class ImageViewerView;
class PDFThumbnailSidebar;
class PdfOutlineView;
class PDFViewerView;
class UndoNotice;

class ContentView : public QWidget {
    Q_OBJECT

public:
    explicit ContentView(DocumentModel* model, QWidget* parent = nullptr);

    DocumentModel* document() const { return m_model; }
    DocumentListView* documentList() const { return m_list; }
    DocumentListView* contactSheet() const { return m_contactSheet; }
    EmptyStateView* emptyState() const { return m_emptyState; }
    ImageViewerView* imageViewer() const { return m_imageViewer; }
    PDFViewerView* pdfViewer() const { return m_pdfViewer; }
    PDFThumbnailSidebar* pdfThumbnails() const { return m_thumbnails; }
    // Offers to put back an image trashed without a question.
    UndoNotice* trashNotice() const { return m_trashNotice; }
    PdfOutlineView* pdfOutline() const { return m_outline; }
    // The column beside the sidebar that shows the selected file.
    QWidget* viewerColumn() const;

    // Opens the dropped files in drop order; false when there was nothing to take.
    bool handleDrop(const QList<QUrl>& dropped);
    bool isTargeted() const { return m_isTargeted; }
    // The viewer alone, without the file list or the page thumbnails (full screen).
    void setViewerAlone(bool alone);
    bool isViewerAlone() const { return m_viewerAlone; }

Q_SIGNALS:
    // A selected file is on screen (the window may now be revealed).
    void selectedFileShown();
    // An image is shown; its nominal size in points (the window may fit itself to it).
    void imageShown(const QSizeF& nominalSize);
    // The shown image was double-clicked with markup off (the window may go full screen).
    void viewingDoubleClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The page thumbnails stand in for the file list while a lone PDF is shown, and the outline
    // of the selected PDF for either while it is asked for.
    void refreshPDFSidebar();
    void setTargeted(bool targeted);
    // The model's three questions, each asked while its field is set.
    void presentAlerts();
    void askAboutPendingRemoval();
    void askAboutPendingTrash();
    void reportError();
    void presentTrashNotice();

    QPointer<DocumentModel> m_model;
    CoalescedRefresh m_refresh;
    QSplitter* m_splitter = nullptr;
    DocumentListView* m_list = nullptr;
    DocumentListView* m_contactSheet = nullptr;
    QStackedWidget* m_viewer = nullptr;
    EmptyStateView* m_emptyState = nullptr;
    QLabel* m_selectedFileView = nullptr;
    ImageViewerView* m_imageViewer = nullptr;
    PDFViewerView* m_pdfViewer = nullptr;
    PDFThumbnailSidebar* m_thumbnails = nullptr;
    PdfOutlineView* m_outline = nullptr;
    bool m_isTargeted = false;
    bool m_viewerAlone = false;
    // What each alert on screen was asked about, so a field is asked about once.
    std::optional<QUuid> m_askedRemoval;
    std::optional<QUuid> m_askedTrash;
    std::optional<QString> m_shownError;
    UndoNotice* m_trashNotice = nullptr;
    std::optional<DocumentModel::TrashedImage> m_noticedTrash;
};

} // namespace quillet
