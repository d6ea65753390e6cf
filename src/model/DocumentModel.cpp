// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"

#include "pdf/PdfDocument.h"
#include "platform/DesktopServices.h"
#include "platform/RecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace quillet {

namespace {
// A random (version 4) UUID from the seeded process generator: QUuid::createUuid asks the
// processor's entropy source for every id, which costs microseconds each in a large batch.
QUuid newEntryID()
{
    QRandomGenerator* random = QRandomGenerator::global();
    const quint64 high = random->generate64();
    const quint64 low = random->generate64();
    // The version and variant bits overwrite random ones: a low half of 0xabcd in the first word
    // becomes 0x4bcd, and a top byte of 0xff in the second becomes 0xbf. The other 122 bits stay
    // random.
    QUuid id(uint(high >> 32), ushort(high >> 16), ushort((high & 0x0fff) | 0x4000),
             uchar(((low >> 56) & 0x3f) | 0x80), uchar(low >> 48), uchar(low >> 40), uchar(low >> 32),
             uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
    return id;
}
} // namespace

DocumentModel::DocumentModel(QObject* parent)
    : QObject(parent)
{
}

DocumentModel::~DocumentModel() = default;

namespace {
// In the order the open dialog lists them.
const QStringList& orderedImageExtensions()
{
    static const QStringList extensions{
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("tiff"),
        QStringLiteral("tif"),  QStringLiteral("webp")};
    return extensions;
}
} // namespace

const QSet<QString>& DocumentModel::imageExtensions()
{
    static const QSet<QString> extensions(orderedImageExtensions().cbegin(), orderedImageExtensions().cend());
    return extensions;
}

DocKind DocumentModel::kindForExtension(QStringView extension)
{
    if (extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return DocKind::pdf;
    // A set lookup would need a lowercased string for each file; walking this short list compares
    // the view in place. An empty extension matches nothing and ends as none.
    static const QList<QString> images(imageExtensions().cbegin(), imageExtensions().cend());
    for (const QString& image : images)
        if (extension.compare(image, Qt::CaseInsensitive) == 0)
            return DocKind::image;
    return DocKind::none;
}

QUrl DocumentModel::standardizedURL(const QUrl& url)
{
    // A URL that is not a local file still gets its path normalized, but without the file-system
    // cleaning below.
    if (!url.isLocalFile())
        return url.adjusted(QUrl::NormalizePathSegments);
    const QString path = url.toLocalFile();
    // Most paths are clean already: only "." and ".." segments, doubled or trailing slashes need work.
    const bool mayNeedCleaning = path.contains(QLatin1String("/.")) || path.contains(QLatin1String("//"))
        || (path.size() > 1 && path.endsWith(QLatin1Char('/'))) || !path.startsWith(QLatin1Char('/'));
    if (!mayNeedCleaning)
        return url;
    // The test above may match a path that is already clean: "/a/.b/c.png" contains "/." yet comes
    // back unchanged, so the given URL is returned. "/a/../b.png" becomes "/b.png". open()
    // compares URLs, so two spellings of one path must end up equal.
    const QString clean = QDir::cleanPath(path);
    return clean == path ? url : QUrl::fromLocalFile(clean);
}

QWidget* DocumentModel::dialogWindow() const
{
    return m_host ? m_host->dialogWindow() : nullptr;
}

// The common body of the setters. An equal value returns without a signal, which also stops a
// listener that writes the same value back from looping. The field is stored before either signal,
// so slots read the new value, and the specific signal comes before changed().
template <typename T, typename Signal>
void DocumentModel::assign(T& field, T value, Signal fieldSignal)
{
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*fieldSignal)();
    Q_EMIT changed();
}

// Replacing the list does not touch the selection: m_selectedID may name an entry that is gone
// until the caller selects again, and selectedFile() then returns none.
void DocumentModel::setOpenFiles(QList<OpenFile> files) { assign(m_openFiles, std::move(files), &DocumentModel::openFilesChanged); }
void DocumentModel::setSelectedID(std::optional<QUuid> id) { assign(m_selectedID, id, &DocumentModel::selectedIDChanged); }
void DocumentModel::setErrorMessage(std::optional<QString> message) { assign(m_errorMessage, std::move(message), &DocumentModel::errorMessageChanged); }
void DocumentModel::setShowSidebar(bool show) { assign(m_showSidebar, show, &DocumentModel::showSidebarChanged); }
void DocumentModel::setShowOutline(bool show) { assign(m_showOutline, show, &DocumentModel::showOutlineChanged); }
void DocumentModel::setViewerMode(ViewerMode mode) { assign(m_viewerMode, mode, &DocumentModel::viewerModeChanged); }
void DocumentModel::setMarkupEnabled(bool enabled) { assign(m_isMarkupEnabled, enabled, &DocumentModel::markupEnabledChanged); }
void DocumentModel::setMarkupTool(MarkupTool tool) { assign(m_markupTool, tool, &DocumentModel::markupToolChanged); }
void DocumentModel::setMarkupStyle(const MarkupStyle& style) { assign(m_markupStyle, style, &DocumentModel::markupStyleChanged); }
void DocumentModel::setImageAdjustments(const ImageAdjustments& adjustments) { assign(m_imageAdjustments, adjustments, &DocumentModel::imageAdjustmentsChanged); }
void DocumentModel::setMarkupCommands(const MarkupCommandState& commands) { assign(m_markupCommands, commands, &DocumentModel::markupCommandsChanged); }
void DocumentModel::setCurrentPDFPage(int page) { assign(m_currentPDFPage, page, &DocumentModel::currentPDFPageChanged); }
void DocumentModel::setEditedURLs(QSet<QUrl> urls) { assign(m_editedURLs, std::move(urls), &DocumentModel::editedURLsChanged); }
void DocumentModel::setFilePendingRemoval(std::optional<OpenFile> file) { assign(m_filePendingRemoval, std::move(file), &DocumentModel::filePendingRemovalChanged); }
void DocumentModel::setImagePendingTrash(std::optional<OpenFile> file) { assign(m_imagePendingTrash, std::move(file), &DocumentModel::imagePendingTrashChanged); }
void DocumentModel::setUndoableTrash(std::optional<TrashedImage> trashed) { assign(m_undoableTrash, std::move(trashed), &DocumentModel::undoableTrashChanged); }

void DocumentModel::setThumbnail(const QUrl& url, const QImage& thumbnail)
{
    // Goes around assign(): a single entry is replaced, and it is announced even when the image is
    // the same, which spares comparing pixels.
    m_thumbnailCache.insert(url, thumbnail);
    Q_EMIT thumbnailCacheChanged();
    Q_EMIT changed();
}

// Builds the new list in a copy and publishes it once, so a batch causes one openFilesChanged. The
// first accepted file, whether new or already listed, becomes the selection; if none is accepted,
// the selection stays as it was.
void DocumentModel::open(const QList<QUrl>& urls)
{
    std::optional<QUuid> selectionTarget;
    QStringList rejectedNames;
    QList<QUrl> reopened;
    QList<OpenFile> files = m_openFiles;
    files.reserve(files.size() + urls.size());
    // Looked up once per batch, so opening n files stays linear.
    QHash<QUrl, QUuid> idsByURL;
    idsByURL.reserve(files.size() + urls.size());
    for (const OpenFile& file : files)
        idsByURL.insert(file.url, file.id);

    // What the desktop lists as recently used: every file that opens, shown before or not.
    QList<QUrl> opened;
    for (const QUrl& given : urls) {
        const QUrl url = standardizedURL(given);
        const QString path = url.path();
        // Views into the path: classifying a large batch should not allocate per file.
        const QStringView name = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Only the part after the last dot counts: "a.tar.PNG" gives "PNG", while "README" and
        // "notes." give an empty extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QStringView extension = dot < 0 ? QStringView() : name.mid(dot + 1);
        const DocKind kind = kindForExtension(extension);
        if (kind == DocKind::none) {
            // The message names the lowercased extension, "txt" for "a.TXT", or the whole file
            // name when there is no extension to name.
            rejectedNames.append(extension.isEmpty() ? name.toString() : extension.toString().toLower());
            continue;
        }
        // Files past this limit still open; they are just not passed to the recent list.
        if (opened.size() < RecentFiles::maximumRecordedAtOnce)
            opened.append(url);
        // New entries join this hash as they are added, so a URL given twice in one batch also
        // lands here and never makes a second entry.
        if (auto existing = idsByURL.constFind(url); existing != idsByURL.cend()) {
            if (!selectionTarget)
                selectionTarget = existing.value();
            reopened.append(url);
            continue;
        }
        // The page count starts at 1, which is what an image keeps, as does a PDF that could not
        // be opened or is still being read.
        OpenFile file{newEntryID(), url, kind, 1};
        std::shared_ptr<PdfDocument> document;
        // Read early when named on the command line: shown next, it is not waited for here but
        // where its pages are first wanted, and counted then.
        std::optional<std::shared_future<std::shared_ptr<PdfDocument>>> reading;
        if (kind == DocKind::pdf) {
            // Only a file about to become the selection may take the early read; the other PDFs
            // are opened here for their page count, and their documents are not cached.
            if (!selectionTarget)
                reading = PdfDocument::takePreloading(url);
            if (!reading) {
                document = PdfDocument::open(url);
                if (document)
                    file.pageCount = std::max(1, document->pageCount());
            }
        }
        files.append(file);
        idsByURL.insert(url, file.id);
        if (!selectionTarget) {
            selectionTarget = file.id;
            // Shown next: the viewer and the thumbnail use this parse instead of their own.
            if (document)
                m_pdfDocumentCache.insert(url, document);
            if (reading)
                m_pdfReadings.insert(url, *reading);
        }
    }

    // The list goes out before the selection, so that a listener to selectedIDChanged can already
    // find the new entry through selectedFile().
    setOpenFiles(std::move(files));
    if (selectionTarget)
        setSelectedID(selectionTarget);
    RecentFiles::add(opened);
    // A batch without rejected files also clears whatever message an earlier action left.
    if (rejectedNames.isEmpty())
        setErrorMessage(std::nullopt);
    else
        setErrorMessage(QStringLiteral("不支持的文件类型：") + rejectedNames.join(QStringLiteral("、")));
    if (m_openFiles.size() > 1)
        setShowSidebar(true);
    // Sent last, when list, selection and message are settled: an error set by a listener that
    // tries the file again is not cleared by the lines above.
    for (const QUrl& url : reopened)
        Q_EMIT fileOpenedAgain(url);
}

void DocumentModel::openFilePanel(bool addingToCurrentWindow)
{
    OpenPanelRequest request;
    request.allowsMultipleSelection = true;
    request.nameFilters = openPanelNameFilters();
    if (const std::optional<OpenFile> selected = selectedFile())
        request.directory = QFileInfo(selected->url.toLocalFile()).absolutePath();
    // The window may close before the panel answers; the guarded pointer then reads null and the
    // chosen files are dropped.
    QPointer<DocumentModel> model(this);
    DesktopServices::shared().chooseFilesToOpen(request, [model, addingToCurrentWindow](QList<QUrl> urls) {
        if (urls.isEmpty())
            return;
        if (addingToCurrentWindow) {
            if (model)
                model->open(urls);
        } else if (model && model->m_host) {
            model->m_host->openElsewhere(urls);
        }
    });
}

QStringList DocumentModel::openPanelNameFilters()
{
    // Exactly what open() accepts, in both letter cases: the dialog's patterns match case-sensitively.
    const QStringList extensions = QStringList{QStringLiteral("pdf")} + orderedImageExtensions();
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // The second pass adds the capitals, so eleven extensions give twenty-two patterns, from
    // "*.pdf" to "*.WEBP".
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension.toUpper());
    return {QStringLiteral("PDF 与图片 (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
            QStringLiteral("所有文件 (*)")};
}

// Returns a copy, which later changes to the list do not reach. An ID that matches no entry gives
// the same answer as no selection.
std::optional<OpenFile> DocumentModel::selectedFile() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const OpenFile& file : m_openFiles)
        if (file.id == *m_selectedID)
            return file;
    return std::nullopt;
}

void DocumentModel::moveSelection(int offset)
{
    if (m_openFiles.isEmpty())
        return;
    if (m_selectedID) {
        for (qsizetype i = 0; i < m_openFiles.size(); ++i) {
            if (m_openFiles[i].id == *m_selectedID) {
                // Stops at the ends instead of wrapping: with three files and the last selected,
                // an offset of 1 gives index 2 again, and assign() then stays silent.
                const qsizetype target = std::clamp<qsizetype>(i + offset, 0, m_openFiles.size() - 1);
                setSelectedID(m_openFiles[target].id);
                return;
            }
        }
    }
    // Reached with no selection or one that is not in the list; the first file is taken whatever
    // the offset.
    setSelectedID(m_openFiles.first().id);
}

void DocumentModel::closeSelected()
{
    if (!m_selectedID)
        return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_openFiles.size(); ++i)
        if (m_openFiles[i].id == *m_selectedID)
            index = i;
    if (index < 0)
        return;

    QList<OpenFile> files = m_openFiles;
    const OpenFile closed = files.takeAt(index);
    forgetFileState(closed.url);
    // Passed as a copy because the list is still needed below. Until the next step the selected ID
    // names the removed entry, so listeners to this signal see no selected file.
    setOpenFiles(files);

    // The entry that moved into the gap is selected, or the new last one: of three files, closing
    // index 1 selects the former index 2, and closing index 2 selects min(2, 1) = 1.
    if (files.isEmpty())
        setSelectedID(std::nullopt);
    else
        setSelectedID(files[std::min(index, files.size() - 1)].id);

    const std::optional<OpenFile> remaining = selectedFile();
    // With at most one file left the sidebar closes and the single view returns, unless that file
    // is a PDF, whose pages the sidebar can still show.
    if (files.size() <= 1 && !(remaining && remaining->kind == DocKind::pdf)) {
        setShowSidebar(false);
        setViewerMode(ViewerMode::single);
    }
}

void DocumentModel::forgetFileState(const QUrl& url)
{
    // Announced only when a thumbnail was really removed; the maps and sets below have no signals
    // of their own. The password goes too, so a locked PDF opened again starts without one.
    if (m_thumbnailCache.remove(url) > 0) {
        Q_EMIT thumbnailCacheChanged();
        Q_EMIT changed();
    }
    m_thumbnailRequests.remove(url);
    m_imageViewStates.remove(url);
    m_imageDescriptions.remove(url);
    m_pdfDocumentCache.remove(url);
    m_pdfReadings.remove(url);
    m_pdfViewStates.remove(url);
    m_pdfPasswords.remove(url);
    m_lockedPDFURLs.remove(url);
}

void DocumentModel::showContactSheet()
{
    // With nothing open the viewer mode stays as it is.
    if (!m_openFiles.isEmpty())
        setViewerMode(ViewerMode::contactSheet);
}

std::optional<QString> DocumentModel::windowSubtitle() const
{
    if (m_openFiles.isEmpty())
        return std::nullopt;
    const std::optional<OpenFile> selected = selectedFile();
    // A lone file counts whether or not it is selected; among several, only a selected PDF
    // contributes its page position.
    const std::optional<OpenFile> pdf = m_openFiles.size() == 1 ? std::optional(m_openFiles.first())
        : selected && selected->kind == DocKind::pdf               ? selected
                                                                    : std::nullopt;
    QString pageOfPDF;
    if (pdf && pdf->kind == DocKind::pdf) {
        // The current page is kept per window, not per file, so it can exceed this document: page
        // 15 of a 12-page PDF is shown as 12/12.
        const int page = std::clamp(m_currentPDFPage, 1, std::max(1, pdf->pageCount));
        pageOfPDF = QStringLiteral("页码：") + QString::number(page) + QStringLiteral("/") + QString::number(pdf->pageCount);
    }
    // A lone image has no page text and therefore no subtitle.
    if (m_openFiles.size() == 1)
        return pageOfPDF.isEmpty() ? std::nullopt : std::optional(pageOfPDF);
    // Images add their single page: a 12-page PDF and two images make 14 pages in 3 files.
    qint64 pages = 0;
    for (const OpenFile& file : m_openFiles)
        pages += file.pageCount;
    const QString files = QString::number(m_openFiles.size()) + QStringLiteral("份文稿，共") + QString::number(pages)
        + QStringLiteral("页");
    // Where the reader is in the selected PDF stays in sight among several files.
    return pageOfPDF.isEmpty() ? files : pageOfPDF + QStringLiteral(" · ") + files;
}

} // namespace quillet
