// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ContentView.h"

#include "model/DocumentModel.h"
#include "views/DocumentListView.h"
#include "views/EmptyStateView.h"

#include "viewers/image/ImageViewerView.h"
#include "viewers/image/ZoomableImageView.h"
#include "platform/LocalFileURL.h"
#include "views/LockedOptionalArray.h"
#include "views/UndoNotice.h"
#include "viewers/pdf/PDFThumbnailSidebar.h"
#include "viewers/pdf/PDFViewerView.h"
#include "viewers/pdf/PdfOutlineView.h"
#include "platform/DesktopServices.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillet {

namespace {
// Its handles are drawn as a line in the palette's divider colour.
class ThinLineSplitter final : public QSplitter {
public:
    explicit ThinLineSplitter(QWidget* parent)
        : QSplitter(Qt::Horizontal, parent)
    {
    }

protected:
    QSplitterHandle* createHandle() override
    {
        // The fill covers the whole handle rectangle and the base paintEvent is not called, so the
        // style draws no grip over the line.
        class Handle final : public QSplitterHandle {
        public:
            using QSplitterHandle::QSplitterHandle;

        protected:
            void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().color(QPalette::Mid)); }
        };
        return new Handle(orientation(), this);
    }
};

// True when the widget takes typed keys itself. A null pointer gives false, because qobject_cast
// passes null through, so a window without a focus widget counts as not being typed into. Spin
// boxes need their own test, as QAbstractSpinBox derives from QWidget and not from QLineEdit.
bool isTypingInto(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}
} // namespace

// Builds the widgets that live as long as the view; refresh() creates the image and PDF viewers
// when a file of their kind is selected. The model is held in a QPointer because it may be
// destroyed before the view, which is why the lambdas below test it on every call.
ContentView::ContentView(DocumentModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_refresh(this, [this] { refresh(); })
{
    m_splitter = new ThinLineSplitter(this);
    m_list = new DocumentListView(model, m_splitter);
    m_viewer = new QStackedWidget(m_splitter);
    m_emptyState = new EmptyStateView(m_viewer);
    m_selectedFileView = new QLabel(m_viewer);
    m_selectedFileView->setAlignment(Qt::AlignCenter);
    m_contactSheet = new DocumentListView(model, m_viewer, DocumentListView::Presentation::grid);
    m_viewer->addWidget(m_contactSheet);
    m_viewer->addWidget(m_emptyState);
    m_viewer->addWidget(m_selectedFileView);
    // Splitter indexes matter from here on. The list and the viewer start at 0 and 1; inserting
    // the thumbnails at 1 and the outline at 2 moves the viewer to 3, so the stretch factors are
    // set again afterwards. The viewer alone has a stretch of 1 and takes the extra width when the
    // window grows.
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_viewer);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 680});
    m_splitter->setChildrenCollapsible(false);
    // A thin line between the sidebar and the viewer, as the desktop's own split views draw it.
    m_splitter->setHandleWidth(1);
    // Created without a parent: insertWidget() hands the panel to the splitter, which then owns
    // it. The explicit hide() keeps the splitter from showing it on insertion; refreshPDFSidebar()
    // decides later.
    m_thumbnails = new PDFThumbnailSidebar;
    m_thumbnails->hide();
    m_splitter->insertWidget(1, m_thumbnails);
    m_outline = new PdfOutlineView;
    m_outline->hide();
    m_splitter->insertWidget(2, m_outline);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setStretchFactor(2, 0);
    m_splitter->setStretchFactor(3, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // Opening a sheet entry shows it on its own.
    connect(m_contactSheet, &QListWidget::itemActivated, this, [this] {
        if (m_model)
            m_model->setViewerMode(ViewerMode::single);
    });
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(m_emptyState, &EmptyStateView::clicked, this, [this] {
        if (m_model)
            m_model->openFilePanel(false);
    });
    m_trashNotice = new UndoNotice(this);
    // The model may have moved on since the notice appeared, because refreshes are deferred. If
    // image A is on the notice and B has been trashed since, the model offers B while
    // m_noticedTrash is still A, so a click on A's notice does not bring B back.
    connect(m_trashNotice, &UndoNotice::undoRequested, this, [this] {
        if (m_model && m_model->undoableTrash() == m_noticedTrash)
            m_model->undoTrash();
    });
    // Letting the notice run out withdraws the offer, with the same comparison, so the end of an
    // older notice leaves a newer offer in place.
    connect(m_trashNotice, &UndoNotice::expired, this, [this] {
        if (m_model && m_model->undoableTrash() == m_noticedTrash)
            m_model->setUndoableTrash(std::nullopt);
    });
    // The first refresh is deferred too, so whoever made the content hears of a file that is
    // already selected.
    m_refresh.follow(model, &DocumentModel::changed);
}

// Brings every part of the view in line with the model and can be run again at any time. It takes
// one of five ways: contact sheet, empty state, image, PDF or plain file name. A viewer is kept
// and updated while the selection stays within its kind, and deleted when it leaves that kind.
void ContentView::refresh()
{
    if (!m_model)
        return;
    // Ahead of the early returns below, so questions and errors come up whatever the viewer column
    // shows.
    presentAlerts();
    // Visibility is set before the list refreshes, because a hidden list requests no thumbnails.
    // refreshPDFSidebar() has the final say on it when this function returns.
    m_list->setVisible(m_model->showSidebar() && !m_viewerAlone);
    m_list->refresh();
    const std::optional<OpenFile> selected = m_model->selectedFile();
    // Last, once the viewer below exists or is gone.
    const auto sidebar = qScopeGuard([this] { refreshPDFSidebar(); });
    // The contact sheet drops the PDF viewer even while a PDF is selected. The pointer has to be
    // cleared along with the deletion, since the code below and refreshPDFSidebar() read it to
    // tell whether a viewer exists.
    if (!selected || selected->kind != DocKind::pdf || m_model->viewerMode() == ViewerMode::contactSheet) {
        // Leaving the PDF viewer stores the shown file's place.
        delete m_pdfViewer;
        m_pdfViewer = nullptr;
    }
    // Without open files this branch is skipped even in contact sheet mode, and an empty selection
    // then leads to the empty state.
    if (m_model->viewerMode() == ViewerMode::contactSheet && !m_model->openFiles().isEmpty()) {
        delete m_imageViewer;
        m_imageViewer = nullptr;
        m_contactSheet->refresh();
        m_viewer->setCurrentWidget(m_contactSheet);
        // Emitted at once, as there is no single file to wait for. The image and PDF viewers pass
        // on their loadAttemptFinished instead, and the empty state emits nothing.
        Q_EMIT selectedFileShown();
        return;
    }
    if (!selected || selected->kind != DocKind::image) {
        // Leaving the image viewer stores the shown file's state.
        delete m_imageViewer;
        m_imageViewer = nullptr;
    }
    if (!selected) {
        m_viewer->setCurrentWidget(m_emptyState);
        return;
    }
    if (selected->kind == DocKind::image) {
        if (m_imageViewer) {
            m_imageViewer->update(selected->url);
        } else {
            // The connections are made here, where the viewer is created, and not on each refresh;
            // otherwise one signal would arrive several times.
            m_imageViewer = new ImageViewerView(m_model, selected->url, m_viewer);
            m_viewer->addWidget(m_imageViewer);
            connect(m_imageViewer, &ImageViewerView::loadAttemptFinished, this, &ContentView::selectedFileShown);
            connect(m_imageViewer, &ImageViewerView::imageShown, this, &ContentView::imageShown);
            connect(m_imageViewer->canvas(), &ZoomableImageView::viewingDoubleClicked, this,
                    &ContentView::viewingDoubleClicked);
        }
        m_viewer->setCurrentWidget(m_imageViewer);
        return;
    }
    if (selected->kind == DocKind::pdf) {
        // Has to be worked out before update() gives the viewer the new address. A refresh that
        // leaves the same PDF selected yields false, so it does not pull the focus away from
        // another widget.
        const bool newlyShown = !m_pdfViewer || m_pdfViewer->url() != selected->url;
        if (m_pdfViewer) {
            m_pdfViewer->update(selected->url);
        } else {
            m_pdfViewer = new PDFViewerView(m_model, selected->url, m_viewer);
            m_viewer->addWidget(m_pdfViewer);
            connect(m_pdfViewer, &PDFViewerView::loadAttemptFinished, this, &ContentView::selectedFileShown);
        }
        m_viewer->setCurrentWidget(m_pdfViewer);
        // Laid out now rather than on the next turn: the viewer places its pages, and they start
        // rendering, once it has its size.
        m_viewer->layout()->activate();
        // The reading keys work at once, without a click into the page first; a field being
        // typed into keeps its keys.
        if (newlyShown && !isTypingInto(window()->focusWidget()))
            m_pdfViewer->pdfView()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // A kind without a viewer of its own is shown by file name. Nothing has to load, so the signal
    // follows immediately.
    m_selectedFileView->setText(QFileInfo(selected->url.path()).fileName());
    m_viewer->setCurrentWidget(m_selectedFileView);
    Q_EMIT selectedFileShown();
}

// Refreshes directly instead of waiting for the next model change, so the side panels have already
// changed when the call returns.
void ContentView::setViewerAlone(bool alone)
{
    if (m_viewerAlone == alone)
        return;
    m_viewerAlone = alone;
    if (m_model)
        refresh();
}

QWidget* ContentView::viewerColumn() const
{
    return m_viewer;
}

// Picks at most one of the three side panels. With the sidebar on, a single open PDF gives
// thumbnails; a second open file brings the list back; an outline that is asked for and exists
// wins over both. With the sidebar off or the viewer alone, all three are hidden. It uses m_model
// unchecked, relying on refresh() having tested it.
void ContentView::refreshPDFSidebar()
{
    const std::optional<OpenFile> selected = m_model->selectedFile();
    // Pages only while they are shown: the contact sheet has no page view to follow.
    const bool shownPDF = selected && selected->kind == DocKind::pdf && m_pdfViewer;
    const bool outline = shownPDF && m_model->showOutline() && m_model->selectedPDFHasOutline();
    const bool thumbnails = shownPDF && !outline && m_model->openFiles().size() < 2;
    const bool sidebar = m_model->showSidebar() && !m_viewerAlone;
    m_list->setVisible(sidebar && !thumbnails && !outline);
    m_thumbnails->setVisible(sidebar && thumbnails);
    m_outline->setVisible(sidebar && outline);
    // Both panels get the page view even while hidden. Null tells them that there is no PDF
    // viewer, for instance because this same refresh deleted it.
    m_thumbnails->update(m_pdfViewer ? m_pdfViewer->pdfView() : nullptr);
    m_outline->setPdfView(m_pdfViewer ? m_pdfViewer->pdfView() : nullptr);
}

} // namespace quillet

namespace quillet {

// The result tells whether the drop held any items, not whether files were opened: a drop of web
// links alone returns true and opens nothing.
bool ContentView::handleDrop(const QList<QUrl>& dropped)
{
    if (dropped.isEmpty())
        return false;
    // One slot per dropped item, so the files open in drop order whatever answers first.
    LockedOptionalArray<QUrl> slots(dropped.size());
    // Items that are not plain local files leave their slot empty. Of three items with a web link
    // in the middle, slots 0 and 2 are filled and compacted() yields those two in that order.
    for (qsizetype i = 0; i < dropped.size(); ++i)
        if (isPlainLocalFileURL(dropped[i]))
            slots.set(dropped[i], i);
    const QList<QUrl> urls = slots.compacted();
    QPointer<DocumentModel> model = m_model;
    // Opening waits for the next event-loop turn, so the drop event is finished first. With this
    // view as the timer's context, the call is dropped if the view is destroyed before then; the
    // model is checked separately.
    QTimer::singleShot(0, this, [model, urls] {
        if (model && !urls.isEmpty())
            model->open(urls);
    });
    return true;
}

void ContentView::setTargeted(bool targeted)
{
    m_isTargeted = targeted;
    m_emptyState->setTargeted(targeted);
}

// Highlights the view as a drop target. A drag ends in either a leave or a drop event, so both
// handlers switch the highlight off again.
void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        setTargeted(true);
        event->acceptProposedAction();
    }
}

void ContentView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ContentView::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event)
{
    setTargeted(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
}

// Gets keys pressed while the view itself has the focus, and those a focused child widget left
// unhandled. Passing a key to the base class leaves it ignored, so it travels on to the parent
// widget.
void ContentView::keyPressEvent(QKeyEvent* event)
{
    // Shift is left out of the mask on purpose, because Shift+Space steps backwards below.
    if (!m_model || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right:
        // With fewer than two files there is nothing to step to, but the arrow key is still
        // accepted and goes no further.
        if (m_model->openFiles().size() >= 2) {
            const bool back = event->key() == Qt::Key_Up || event->key() == Qt::Key_Left;
            m_model->moveSelection(back ? -1 : 1);
        }
        event->accept();
        return;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        // On an image they go through the files as through a photo folder; a PDF pages with them.
        const std::optional<OpenFile> selected = m_model->selectedFile();
        if (!selected || selected->kind != DocKind::image || m_model->viewerMode() != ViewerMode::single) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Page Up and Shift+Space give -1; Page Down and plain Space give 1.
        const bool back = event->key() == Qt::Key_PageUp
            || (event->key() == Qt::Key_Space && event->modifiers() & Qt::ShiftModifier);
        m_model->moveSelection(back ? -1 : 1);
        event->accept();
        return;
    }
    case Qt::Key_Backspace:
        // The previous image, as in the desktop's other viewers; only Delete trashes.
        if (m_model->openFiles().size() >= 2)
            m_model->moveSelection(-1);
        event->accept();
        return;
    case Qt::Key_Delete:
        m_model->deleteSelection();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The notice is not part of the layout, which holds just the splitter, so it has to be placed
// again whenever the size changes.
void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_trashNotice->place();
}

// Runs on every refresh, so it acts only when the model's offer differs from the one last noticed.
// A new offer replaces the notice's text, and a withdrawn one dismisses it.
void ContentView::presentTrashNotice()
{
    const std::optional<DocumentModel::TrashedImage> trashed = m_model->undoableTrash();
    if (trashed == m_noticedTrash)
        return;
    m_noticedTrash = trashed;
    if (!trashed) {
        m_trashNotice->dismiss();
        return;
    }
    m_trashNotice->present(QStringLiteral("已将「") + QFileInfo(trashed->file.url.path()).fileName()
                           + QStringLiteral("」移到废纸篓"));
}

// Each field follows the same pattern: when it is empty the remembered value is reset, and when it
// holds something not yet remembered the alert is shown. The reset lets the same file be asked
// about again after a cancelled question. An empty remembered value differs from any set one, so
// the first question gets through.
void ContentView::presentAlerts()
{
    presentTrashNotice();
    if (!m_model->filePendingRemoval())
        m_askedRemoval.reset();
    else if (m_askedRemoval != m_model->filePendingRemoval()->id)
        askAboutPendingRemoval();
    if (!m_model->imagePendingTrash())
        m_askedTrash.reset();
    else if (m_askedTrash != m_model->imagePendingTrash()->id)
        askAboutPendingTrash();
    if (!m_model->errorMessage())
        m_shownError.reset();
    else if (m_shownError != m_model->errorMessage())
        reportError();
}

namespace {
// A save / discard / cancel question about one file; each answer calls one model operation.
void askSaveDiscardOrCancel(QWidget* parent, DocumentModel* document, const QString& title, const QString& message,
                            const QString& saveTitle, const QString& discardTitle,
                            void (DocumentModel::*save)(), void (DocumentModel::*discard)(),
                            void (DocumentModel::*cancel)(std::optional<OpenFile>))
{
    AlertRequest alert;
    alert.parentWindow = parent;
    alert.title = title;
    alert.message = message;
    // The order is tied to the callback below, which gets the button's index: 0 saves, 1 discards,
    // and any other value cancels.
    alert.buttons = {{saveTitle, ButtonRole::normal},
                     {discardTitle, ButtonRole::destructive},
                     {QStringLiteral("取消"), ButtonRole::cancel}};
    // The answer may come after the model is gone, so the callback holds a QPointer and then does
    // nothing.
    QPointer<DocumentModel> model = document;
    DesktopServices::shared().showAlert(alert, [model, save, discard, cancel](int button) {
        if (!model)
            return;
        if (button == 0)
            (model->*save)();
        else if (button == 1)
            (model->*discard)();
        else
            (model->*cancel)(std::nullopt);
    });
}
} // namespace

// Call it only while filePendingRemoval() is set, as the value is read without a test;
// presentAlerts() makes sure of that. Cancelling passes an empty value to setFilePendingRemoval(),
// which is how the pending request is withdrawn.
void ContentView::askAboutPendingRemoval()
{
    const OpenFile pending = *m_model->filePendingRemoval();
    // Remembered before the alert goes up, so a refresh while it is open does not ask a second
    // time.
    m_askedRemoval = pending.id;
    askSaveDiscardOrCancel(this, m_model,
                           QStringLiteral("是否要存储对「") + QFileInfo(pending.url.path()).fileName()
                               + QStringLiteral("」所做的更改？"),
                           QStringLiteral("如果不存储，更改将会丢失。"), QStringLiteral("存储并移除"),
                           QStringLiteral("不存储"), &DocumentModel::savePendingFileAndRemove,
                           &DocumentModel::removePendingFileWithoutSaving, &DocumentModel::setFilePendingRemoval);
}

// The counterpart for a changed image on its way to the trash, with the same precondition on
// imagePendingTrash().
void ContentView::askAboutPendingTrash()
{
    const OpenFile pending = *m_model->imagePendingTrash();
    m_askedTrash = pending.id;
    askSaveDiscardOrCancel(this, m_model,
                           QStringLiteral("将「") + QFileInfo(pending.url.path()).fileName() + QStringLiteral("」移到废纸篓？"),
                           QStringLiteral("这张图片有未存储的更改。文件会从原文件夹移到废纸篓，文件夹和其他图片仍会保留。"),
                           QStringLiteral("存储并移到废纸篓"), QStringLiteral("不存储，移到废纸篓"),
                           &DocumentModel::savePendingImageAndTrash, &DocumentModel::trashPendingImageWithoutSaving,
                           &DocumentModel::setImagePendingTrash);
}

void ContentView::reportError()
{
    m_shownError = m_model->errorMessage();
    AlertRequest alert;
    alert.parentWindow = this;
    alert.title = QStringLiteral("操作失败");
    alert.message = *m_model->errorMessage();
    // The model holds one message: a later one takes the place of the one shown.
    alert.kind = QStringLiteral("errorMessage");
    alert.buttons = {{QStringLiteral("好"), ButtonRole::cancel}};
    QPointer<DocumentModel> model = m_model;
    // The text is kept to compare on closing. If another error has replaced it in the model
    // meanwhile, closing this alert leaves the newer message in place.
    const QString shown = alert.message;
    DesktopServices::shared().showAlert(alert, [model, shown](int) {
        if (model && model->errorMessage() == shown)
            model->setErrorMessage(std::nullopt);
    });
}

} // namespace quillet
