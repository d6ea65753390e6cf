// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer of the selected PDF: hosts one PdfView for the file the window content names and
// keeps the model in step with it. Made when a PDF becomes the selection, updated with the URL
// on every refresh of the content (another PDF reuses the same page view, saving the old
// file's place first), and dismantled by deletion, which saves the place as well. Main thread.
// Announces loadAttemptFinished() once after each load, readable or not, so a window created
// hidden may be revealed.

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

namespace quillet {

class DocumentModel;
class PdfView;

class PDFViewerView : public QWidget {
    Q_OBJECT

public:
    // Follows the page view's page changes into the model's currentPDFPage.
    class Coordinator : public QObject {
    public:
        ~Coordinator() override;
        void observe(PdfView* view, DocumentModel* document);
        void updateCurrentPage(const PdfView* view);
        void stopObserving();

    private:
        QPointer<DocumentModel> m_document;
        QPointer<PdfView> m_observedView;
        QMetaObject::Connection m_pageChangedObserver;
    };

    PDFViewerView(DocumentModel* document, const QUrl& url, QWidget* parent = nullptr);
    ~PDFViewerView() override;

    using QWidget::update;
    void update(const QUrl& url);

    PdfView* pdfView() const { return m_view; }
    // The file last loaded (or tried), if any.
    std::optional<QUrl> url() const { return m_url; }

Q_SIGNALS:
    void loadAttemptFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void load(const QUrl& url);
    // Fits or restores the document's place and lets its pages render: as soon as the view has
    // its size, so the first pages render while the window is still being readied.
    void place(const QUrl& url);
    void finishLoad(const QUrl& url);
    // The unreadable state: the error message, and the attempt announced.
    void showUnreadable(const QUrl& url, quint64 generation);

    QPointer<DocumentModel> m_document;
    PdfView* m_view = nullptr;
    Coordinator m_coordinator;
    std::optional<QUrl> m_url;
    quint64 m_loadGeneration = 0;
    bool m_awaitingPlace = false;
};

} // namespace quillet
