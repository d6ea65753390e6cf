// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model of one viewer window: its ordered open-file list, the selection, how the window
// shows them, the markup tool and style, per-file view state and caches, and the bookkeeping of
// unsaved edits and pending questions. Lives on the main thread, owned by its window's content.
// Every published field announces a real change with changed() and its own signal.
//
// Failures the user must hear of set errorMessage to their exact text, which the window shows;
// save() and saveAllEdits() also answer false to their completion, and resizeCurrentImage()
// returns false. The model turns the adapters' empty results and errors into that text and never
// passes them on. It asks the user through DesktopServices, over the window its DocumentHost
// names; the page-export options sheet, a widget, comes through the host too; unsaved edits are
// asked about by the window while a request's pending field (filePendingRemoval,
// imagePendingTrash) is set.

#include "markup/ImageAdjustments.h"
#include "markup/MarkupStyle.h"
#include "markup/MarkupTool.h"
#include "model/DocumentHost.h"
#include "model/FileInfo.h"
#include "imageio/jpeg/ImageOrientation.h"
#include "model/ImageViewState.h"
#include "model/OpenFile.h"
#include "model/PDFSearchStatus.h"
#include "model/PDFViewState.h"
#include "model/WeakViewHandle.h"
#include "pdf/PDFImageExportOptions.h"
#include "markup/ImageCanvas.h"
#include "pdf/PdfPageView.h"
#include "pdf/PdfSelection.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>

namespace quillet {

class PdfDocument;
class ProgressSheet;
struct PrintInput;
struct PrintSetup;

class DocumentModel : public QObject {
    Q_OBJECT

public:
    using OpenFile = quillet::OpenFile;
    using ImageViewState = quillet::ImageViewState;
    using PDFViewState = quillet::PDFViewState;

    explicit DocumentModel(QObject* parent = nullptr);
    ~DocumentModel() override;

    // The lowercase extensions opened as images; "pdf" is the only PDF extension.
    static const QSet<QString>& imageExtensions();
    // Classifies a file by its extension alone, in any letter case.
    static DocKind kindForExtension(QStringView extension);
    // A file URL with "." and ".." resolved; other URLs unchanged.
    static QUrl standardizedURL(const QUrl& url);

    // The window showing this model, set once by whoever makes the window (none: no window).
    void setHost(DocumentHost* host) { m_host = host; }
    DocumentHost* host() const { return m_host; }

    // --- fields, in order ---------------------------------------------------------------
    bool suppressInitialEmptyPresentation = false; // not published

    const QList<OpenFile>& openFiles() const { return m_openFiles; }
    void setOpenFiles(QList<OpenFile> files);
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<QString> message);
    bool showSidebar() const { return m_showSidebar; }
    void setShowSidebar(bool show);
    // The sidebar shows the selected PDF's outline, when it has one, in place of its pages or
    // the file list.
    bool showOutline() const { return m_showOutline; }
    void setShowOutline(bool show);
    ViewerMode viewerMode() const { return m_viewerMode; }
    void setViewerMode(ViewerMode mode);
    bool isMarkupEnabled() const { return m_isMarkupEnabled; }
    void setMarkupEnabled(bool enabled);
    MarkupTool markupTool() const { return m_markupTool; }
    void setMarkupTool(MarkupTool tool);
    const MarkupStyle& markupStyle() const { return m_markupStyle; }
    void setMarkupStyle(const MarkupStyle& style);
    // What the edit menu can do to the shown image, as its canvas last reported.
    struct MarkupCommandState {
        bool hasImage = false;
        bool canUndo = false;
        bool canRedo = false;
        bool hasItems = false;
        bool hasSelectedItems = false;
        bool hasAreaSelection = false;
        bool operator==(const MarkupCommandState&) const = default;
    };
    const MarkupCommandState& markupCommands() const { return m_markupCommands; }
    // The lengths not chosen in a panel yet, which new items scale with the zoom.
    MarkupLengthsFollowingZoom markupLengthsFollowingZoom() const { return m_lengthsFollowingZoom; }
    // The shown image's colour adjustments as its canvas holds them: the canvas owns them, this
    // is what the panels read. Changed through applyImageAdjustments and resetImageAdjustments.
    const ImageAdjustments& imageAdjustments() const { return m_imageAdjustments; }
    int currentPDFPage() const { return m_currentPDFPage; }
    void setCurrentPDFPage(int page);
    const QSet<QUrl>& editedURLs() const { return m_editedURLs; }
    void setEditedURLs(QSet<QUrl> urls);
    std::optional<OpenFile> filePendingRemoval() const { return m_filePendingRemoval; }
    void setFilePendingRemoval(std::optional<OpenFile> file);
    std::optional<OpenFile> imagePendingTrash() const { return m_imagePendingTrash; }
    void setImagePendingTrash(std::optional<OpenFile> file);
    // An image moved to the trash without a question, which the window offers to put back
    // for a while: the entry and where it stood in the list.
    struct TrashedImage {
        OpenFile file;
        qsizetype index = 0;
        bool operator==(const TrashedImage&) const = default;
    };
    std::optional<TrashedImage> undoableTrash() const { return m_undoableTrash; }
    void setUndoableTrash(std::optional<TrashedImage> trashed);
    const QHash<QUrl, QImage>& thumbnailCache() const { return m_thumbnailCache; }
    void setThumbnail(const QUrl& url, const QImage& thumbnail);

    // --- open-file list ---------------------------------------------------------------
    // Each file that opens also goes on the desktop's list of recently used files.
    void open(const QList<QUrl>& urls);
    void openFilePanel(bool addingToCurrentWindow);
    std::optional<OpenFile> selectedFile() const;
    void moveSelection(int offset);
    // Removes the selected entry without any question; see the removal requests for that.
    void closeSelected();
    void showContactSheet();
    std::optional<QString> windowSubtitle() const;
    // Name filters of the open panel: PDF and image types.
    static QStringList openPanelNameFilters();

    // --- per-file image state and editing commands --------------------------------------
    // The live canvas and page view, when there are any. Each viewer attaches its own once, when
    // it is made; they read as none once gone.
    ImageCanvas* imageCanvas() const { return m_imageCanvas.get(); }
    PdfPageView* pdfPageView() const { return m_pdfPageView.get(); }
    void attachImageCanvas(WeakViewHandle<ImageCanvas> canvas) { m_imageCanvas = canvas; }
    void attachPdfPageView(WeakViewHandle<PdfPageView> pageView) { m_pdfPageView = pageView; }

    bool isCurrentDocumentEdited() const;
    void markCurrentDocumentEdited();
    // A file's edit state has one owner at a time: the canvas while it shows the file, else the
    // state remembered here. The window-wide markup mode, tool and style are the model's, and the
    // canvas gets them from it; the file's own edits only ever travel from the canvas to here.
    void saveImageViewState(const QUrl& url, const ImageCanvas& view);
    bool restoreImageViewState(const QUrl& url, ImageCanvas& view);
    // Records the canvas's state for `url`, whether that leaves the file edited, and what the
    // published readings of the shown canvas (its adjustments) now are.
    void updateImageEditState(const QUrl& url, const ImageCanvas& view);
    // Publishes what the attached canvas holds of the shown file's edits: its adjustments and
    // what the edit menu can do. The canvas's callbacks and the model's own commands call it.
    void followCanvas(const ImageCanvas& view);
    void toggleMarkup();
    // The brushes and instant alpha need the image's whole bitmap: for an image shown by tiles
    // they are refused with a message (so are colour adjustments and resampling).
    static bool needsWholeBitmap(MarkupTool tool);
    void selectMarkupTool(MarkupTool tool);
    void resetImageAdjustments();
    // The style for new items, chosen in a panel; given to the canvas too, where it also restyles
    // a selected item.
    void applyMarkupStyle(const MarkupStyle& style);
    // The colour adjustments, shown by the canvas at once; only a real difference reaches it.
    void applyImageAdjustments(const ImageAdjustments& adjustments);
    void undoMarkup();
    void redoMarkup();
    // The edit menu on the shown image's markup. Copy takes the selected items, or with none
    // selected the picture as shown (edits flattened) beside the file's URL; on a PDF, the
    // selected text. Select all takes every item, or the PDF page's text.
    void cutSelectedMarkup();
    void copySelection();
    void pasteMarkup();
    void selectAll();
    // Delete: the selected items when there are any; else an image goes to the trash, or with
    // several files open the selected one leaves the window (each asking first when edited).
    void deleteSelection();
    // Crops the shown image to its area outline; outside an elliptical or lasso outline the
    // pixels become transparent where the file's format keeps transparency.
    void cropToSelection();
    void zoomStep(double direction);
    void resetZoom();
    void zoomToFit();
    void rotate();
    void mirrorHorizontally();
    void mirrorVertically();
    std::optional<QSizeF> currentImagePixelSize() const;
    bool resizeCurrentImage(int pixelWidth, int pixelHeight, bool resample);
    QString currentImageDescription() const;
    void updateImageDescription(const QString& text);

    // --- saving, removal and trash ------------------------------------------------------
    // Images are flattened and encoded on the thread pool; meanwhile the window's input is held
    // and a progress sheet appears if it takes a while. The completion (main thread) is told true
    // once the file is written, false after a failure, which errorMessage then holds.
    using SaveCompletion = std::function<void(bool saved)>;
    void save(SaveCompletion completion = {});
    // Saves every edited file, one after another, stopping at the first failure.
    void saveAllEdits(SaveCompletion completion = {});
    void saveAs();
    bool isSaving() const { return m_savesRunning > 0; }
    // Runs the task once no save of this model is running: at once when none is.
    void whenNoSaveRunning(std::function<void()> task);
    // What flattening an image file for saving starts from; a null base means the file's own
    // pixels, decoded by the save job itself.
    struct ImageSaveInput {
        QImage base;
        QSizeF nominalSize;
        ImageEditState edits;
        // Too large for one bitmap: written from its file by tiles (base stays null).
        bool readByTiles = false;
    };
    void requestCloseSelected();
    void savePendingFileAndRemove();
    void removePendingFileWithoutSaving();
    void requestTrashSelectedImage();
    void savePendingImageAndTrash();
    void trashPendingImageWithoutSaving();
    // Moves the undoable trash's file back where it was and into the list at its place.
    void undoTrash();
    qint64 currentFileByteSize() const;

    // --- thumbnails and file information ------------------------------------------------
    // Starts making the entry's thumbnail on the thread pool unless it is cached or already
    // being made; the result lands in thumbnailCache if the entry is still open.
    void requestThumbnail(const OpenFile& file);
    // The URLs whose thumbnails are being made.
    const QSet<QUrl>& pendingThumbnailRequests() const { return m_thumbnailRequests; }
    // Name, size, and page count or pixel size of the selected file.
    QList<FileInfo> fileInfo() const;

    // --- PDF documents, page state, search and page export ------------------------------
    // The window's document for a file, opened and cached on first use; none when the file is
    // not a readable PDF, and then nothing is cached, so the next call tries the file again.
    std::shared_ptr<PdfDocument> pdfDocument(const QUrl& url);
    // Whether the last pdfDocument() of the file failed for want of its password.
    bool needsPDFPassword(const QUrl& url) const;
    // Asks for the password of a locked PDF, again after a wrong one, until it opens (the
    // document is then cached and the password kept, in memory only, for the window's life) or
    // the question is cancelled; `completion` tells which.
    void askForPDFPassword(const QUrl& url, std::function<void(bool unlocked)> completion);
    // Records the view's page, the centre of its visible area in that page and its zoom.
    void savePDFViewState(const QUrl& url, const PdfPageView& view);
    // False when nothing is recorded or the recorded page is gone; the zoom is clamped.
    bool restorePDFViewState(const QUrl& url, PdfPageView& view);
    // Pending for the first search of a document longer than pdfSearchPagesAtOnce pages: its
    // texts are then extracted and matched on the pool and the search announced by
    // pdfSearchFinished, unless another search came first.
    PDFSearchStatus search(const QString& query);
    static constexpr int pdfSearchPagesAtOnce = 32;
    // Another length for that, for tests.
    void setPDFSearchPagesAtOnce(int pages) { m_pdfSearchPagesAtOnce = pages; }
    // Steps through the matches of the last search, wrapping at both ends.
    PDFSearchStatus moveToPDFSearchResult(int offset);
    void exportPDFPagesAsImages(PDFImageExportScope scope);

    // --- outline and going to a page -------------------------------------------------
    // Whether the selected PDF has an outline to show in the sidebar.
    bool selectedPDFHasOutline();
    // Goes to a page of the selected PDF by its number or, failing that, its label, as a link
    // does (Alt+Left comes back); false when no page answers to it.
    bool goToPDFPage(const QString& numberOrLabel);
    // Asks which page to go to, and again after one that is not there.
    void promptForPDFPage();

    // --- printing -----------------------------------------------------------------------------
    // The desktop's print dialog for the selected file, then the printing off the main thread
    // behind a progress sheet: a PDF's chosen pages, or the image as it would be saved.
    void print();
    // The desktop's print preview of the selected file, whose print button leads to the same.
    void printPreview();
    bool isPrinting() const { return m_printsRunning > 0; }
    // Waits until every print under way has gone to its printer (at exit).
    static void waitForPrints();

private:
    void promptForPDFPage(const QString& notFound);
    // What printing the selected file needs, taken now; none when there is nothing to print.
    std::shared_ptr<const PrintInput> printInput();
    void startPrint(std::shared_ptr<const PrintInput> input, PrintSetup setup);
    void promptForPDFPassword(const QUrl& url, bool afterWrongPassword);
    // True when `password` opens the file; the document is cached and the password kept. A file
    // that no password could open any more leaves m_lockedPDFURLs.
    bool unlockPDF(const QUrl& url, const QString& password);
    // The window of the host, when there is one: what questions and panels belong to.
    QWidget* dialogWindow() const;
    void focusPDFSearchResult(int index);
    // Makes a search's matches the view's highlights and focuses the first.
    PDFSearchStatus showPDFSearchMatches(PdfPageView& view, QList<PdfSelection> matches);
    // The snapshot travels with the password that opens it (empty for an unencrypted document).
    void presentPDFImageExportOptions(PDFImageExportScope scope, const QUrl& sourceURL, const QByteArray& documentData,
                                      const QByteArray& documentPassword, const QList<int>& pageIndices);
    void presentPDFImageDestinationPanel(PDFImageExportScope scope, const QUrl& sourceURL, const QByteArray& documentData,
                                         const QByteArray& documentPassword, const QList<int>& pageIndices,
                                         const PDFImageExportOptions& options);
    void runPDFImageExport(const QByteArray& documentData, const QByteArray& documentPassword,
                           const QList<int>& pageIndices,
                           const QList<QUrl>& destinationURLs, const PDFImageExportOptions& options,
                           const QUrl& revealURL, const std::optional<QUrl>& cleanupDirectoryOnFailure);

Q_SIGNALS:
    void changed();
    // A print started by print() is done, stopped or failed.
    void printFinished();
    void openFilesChanged();
    void selectedIDChanged();
    void errorMessageChanged();
    void showSidebarChanged();
    void showOutlineChanged();
    void viewerModeChanged();
    void markupEnabledChanged();
    void markupToolChanged();
    void markupStyleChanged();
    void imageAdjustmentsChanged();
    void markupCommandsChanged();
    void currentPDFPageChanged();
    // A search that was pending is done, with what search(query) would have answered.
    void pdfSearchFinished(const QString& query, PDFSearchStatus status);
    void editedURLsChanged();
    void filePendingRemovalChanged();
    void imagePendingTrashChanged();
    void undoableTrashChanged();
    void thumbnailCacheChanged();
    // A file already in the list was opened once more: whoever could not show it may try again.
    void fileOpenedAgain(const QUrl& url);

private:
    void save(const QUrl& destination, bool replacingCurrentURL, SaveCompletion completion);
    void saveEdits(QList<QUrl> remaining, SaveCompletion completion);
    // After a file was written: its edit mark and thumbnail, and the entry's URL after save-as.
    void finishSave(const QUuid& id, const QUrl& current, const QUrl& destination, bool replacingCurrentURL);
    void finishBackgroundSave(const OpenFile& file);
    void saveEnded();

    // The canvas's pixels and edits when it shows the file, else the remembered state.
    std::optional<ImageSaveInput> imageSaveInput(const QUrl& url) const;
    // The turns and mirrors of an image file when they are its only edits.
    std::optional<ImageOrientation> turnsAndMirrorsOnly(const QUrl& url) const;
    // Writes an image file with its edits to `destination` on the thread pool: a JPEG that is only
    // turned or mirrored losslessly, anything else flattened and encoded. `written` gets the bitmap
    // now in the file (null when not wanted after a lossless write), or none after a failure, which
    // is then in errorMessage.
    void writeEditedImage(const QUrl& url, const QUrl& destination, const QString& unreadableFailure,
                          const QString& renderFailure, bool bitmapWanted,
                          std::function<void(std::optional<QImage>)> written);
    bool writePdf(const std::shared_ptr<PdfDocument>& document, const QUrl& destination);
    // Offering to undo is for a trash the user was not asked about.
    void trashImage(const OpenFile& file, bool undoable);
    std::optional<OpenFile> entryWithID(const QUuid& id) const;
    void commitSavedImageToCanvas(const QUrl& url, const QImage& saved);
    void commitSavedTiledImageToCanvas(const QUrl& url, const QUrl& written);
    bool selectedIsImage() const;
    // True, with the message set, when the canvas shows an image too large for one bitmap, which
    // `tool` (its name as the user knows it) would need whole.
    bool refusesWholeBitmapTool(const QString& tool);
    // Hands the selection's live viewer to one branch: the page view for a PDF, the canvas for
    // any other file. Nothing runs without a selection or without that viewer.
    void withCurrentViewer(const std::function<void(PdfPageView&)>& onPageView,
                           const std::function<void(ImageCanvas&, const OpenFile&)>& onCanvas);
    void mirror(bool horizontally);
    void moveFileState(const QUrl& from, const QUrl& to);
    void selectEntry(const QUuid& id);
    void removeEditedURL(const QUrl& url);
    void dropThumbnail(const QUrl& url);

    // Drops everything kept for a file that leaves the window.
    void forgetFileState(const QUrl& url);

    QSet<QUrl> m_thumbnailRequests;
    // Files this window wrote: their next thumbnail is made from the file, not the shared cache.
    QSet<QUrl> m_rewrittenThumbnailURLs;
    QHash<QUrl, ImageViewState> m_imageViewStates;
    QHash<QUrl, QString> m_imageDescriptions;
    QHash<QUrl, std::shared_ptr<PdfDocument>> m_pdfDocumentCache;
    // Files read since before the window was made (the first PDF of the command line): the
    // window is built meanwhile, and they join the cache when their document is first wanted.
    QHash<QUrl, std::shared_future<std::shared_ptr<PdfDocument>>> m_pdfReadings;
    void settlePDFReadings();
    QHash<QUrl, PDFViewState> m_pdfViewStates;
    // Passwords that opened locked PDFs, as the engines take them; never written anywhere.
    QHash<QUrl, QByteArray> m_pdfPasswords;
    QSet<QUrl> m_lockedPDFURLs;
    QHash<QUrl, std::function<void(bool)>> m_pdfPasswordAnswers;
    // The documents whose outline is being read or has been, for the menus.
    QHash<QUrl, std::weak_ptr<PdfDocument>> m_outlineReadings;
    QList<PdfSelection> m_pdfSearchMatches;
    std::optional<int> m_currentPDFSearchIndex;
    // The query of the search waiting for its document's texts, and that document.
    std::optional<QString> m_pendingPDFSearch;
    std::weak_ptr<PdfDocument> m_pdfTextExtraction;
    int m_pdfSearchPagesAtOnce = pdfSearchPagesAtOnce;
    // The progress sheets of the page exports under way, by export.
    std::map<quint64, std::unique_ptr<ProgressSheet>> m_exportProgressSheets;
    quint64 m_lastExportID = 0;
    int m_printsRunning = 0;

private:
    template <typename T, typename Signal>
    void assign(T& field, T value, Signal fieldSignal);
    void setImageAdjustments(const ImageAdjustments& adjustments);
    void setMarkupCommands(const MarkupCommandState& commands);

    DocumentHost* m_host = nullptr;
    WeakViewHandle<ImageCanvas> m_imageCanvas;
    WeakViewHandle<PdfPageView> m_pdfPageView;
    QList<OpenFile> m_openFiles;
    std::optional<QUuid> m_selectedID;
    std::optional<QString> m_errorMessage;
    bool m_showSidebar = false;
    bool m_showOutline = false;
    ViewerMode m_viewerMode = ViewerMode::single;
    bool m_isMarkupEnabled = false;
    MarkupTool m_markupTool = MarkupTool::draw;
    MarkupStyle m_markupStyle;
    MarkupLengthsFollowingZoom m_lengthsFollowingZoom;
    ImageAdjustments m_imageAdjustments;
    MarkupCommandState m_markupCommands;
    int m_currentPDFPage = 1;
    QSet<QUrl> m_editedURLs;
    std::optional<OpenFile> m_filePendingRemoval;
    std::optional<OpenFile> m_imagePendingTrash;
    std::optional<TrashedImage> m_undoableTrash;
    QHash<QUrl, QImage> m_thumbnailCache;
    int m_savesRunning = 0;
    QList<std::function<void()>> m_waitingForSaves;
};

} // namespace quillet
