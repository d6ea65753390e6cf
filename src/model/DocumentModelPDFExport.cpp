// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"

#include "imageio/ImageLoading.h"
#include "model/FailureWording.h"

#include "pdf/PDFImageExportError.h"
#include "pdf/PDFImageExporter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPage.h"
#include "pdf/PdfPageView.h"
#include "platform/BackgroundWork.h"
#include "platform/DesktopServices.h"

#include <QFileInfo>
#include <algorithm>

namespace quillet {

namespace {

// Both panels open in the folder that holds the PDF: "/a/b/c.pdf" gives "/a/b".
QString folderOf(const QUrl& url)
{
    return QFileInfo(url.toLocalFile()).absolutePath();
}

// The panel may hand back a name without the format's extension; the encoder goes by it.
QUrl withFormatExtension(const QUrl& chosen, PDFImageExportFormat format)
{
    // Only the last suffix counts, in any case: "Page.PNG" passes for PNG, and both "jpg" and
    // "jpeg" pass for JPEG. Any other name keeps what it has and gets the extension after it, so a
    // bare "page" chosen for PNG does not reach the encoder without one.
    const QString suffix = QFileInfo(chosen.fileName()).suffix().toLower();
    const bool matches = format == PDFImageExportFormat::png ? suffix == QLatin1String("png")
                                                             : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    if (matches)
        return chosen;
    return QUrl::fromLocalFile(chosen.toLocalFile() + QLatin1Char('.') + PDFImageExporter::fileExtension(format));
}

} // namespace

// First step of the export: it checks the selection, copies the document's bytes and settles which
// pages go out, all before any panel opens. Each later step hands the same values to the next,
// through the options, the destination and the run, so a change of selection while a panel is open
// cannot alter what is exported.
void DocumentModel::exportPDFPagesAsImages(PDFImageExportScope scope)
{
    const QString invalid = describe(PDFImageExportError::invalidDocument());
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind != DocKind::pdf) {
        setErrorMessage(invalid);
        return;
    }
    const QUrl sourceURL = selected->url;
    // The view's document only when it is this file's: right after a change of selection the
    // view may still show the previous file.
    PdfPageView* view = pdfPageView();
    std::shared_ptr<PdfDocument> document = pdfDocument(sourceURL);
    const bool viewShowsSource = view && document && view->document() == document;
    if (!document || document->pageCount() <= 0) {
        setErrorMessage(invalid);
        return;
    }
    // Taken now, so the export sees the rotations of this moment and nothing later.
    const QByteArray documentData = document->dataRepresentation();
    // An empty snapshot cannot be exported; stopping here spares the user two panels that lead
    // nowhere.
    if (documentData.isEmpty()) {
        setErrorMessage(invalid);
        return;
    }

    // Indices count from 0, while currentPDFPage() counts from 1.
    QList<int> pageIndices;
    if (scope == PDFImageExportScope::allPages) {
        pageIndices.reserve(document->pageCount());
        for (int i = 0; i < document->pageCount(); ++i)
            pageIndices.append(i);
    } else {
        // The view's own page wins when it shows this file; otherwise the model's page number is
        // used. Page 5 becomes index 4, and a number of 0 is held at index 0 instead of going to
        // -1.
        int index = viewShowsSource && view->currentPage() ? document->index(view->currentPage()) : -1;
        if (index < 0)
            index = std::max(0, currentPDFPage() - 1);
        pageIndices.append(index);
    }
    // The password goes along with the bytes, so the steps after this never return to the document
    // itself.
    presentPDFImageExportOptions(scope, sourceURL, documentData, document->engine()->password(), pageIndices);
}

void DocumentModel::presentPDFImageExportOptions(PDFImageExportScope scope, const QUrl& sourceURL,
                                                 const QByteArray& documentData, const QByteArray& documentPassword,
                                                 const QList<int>& pageIndices)
{
    // Without a host there is nobody to show the options, and the export ends here without a
    // message.
    if (!m_host)
        return;
    // The answer may come after the model is gone; the callback checks this pointer before it goes
    // on.
    QPointer<DocumentModel> model(this);
    m_host->presentPDFImageExportOptions(
        scope, int(pageIndices.size()), [] {},
        [model, scope, sourceURL, documentData, documentPassword, pageIndices](PDFImageExportOptions options) {
            if (model)
                model->presentPDFImageDestinationPanel(scope, sourceURL, documentData, documentPassword, pageIndices,
                                                       options);
        });
}

// Second step, once the options are known. A single page asks for a file name; all pages ask for a
// folder, in which a new directory is made for this export. Either way runPDFImageExport gets the
// destinations, what to reveal at the end and what to clean up on failure.
void DocumentModel::presentPDFImageDestinationPanel(PDFImageExportScope scope, const QUrl& sourceURL,
                                                    const QByteArray& documentData,
                                                    const QByteArray& documentPassword, const QList<int>& pageIndices,
                                                    const PDFImageExportOptions& options)
{
    QPointer<DocumentModel> model(this);
    if (scope == PDFImageExportScope::currentPage) {
        SavePanelRequest request;
        request.title = QStringLiteral("导出当前页为图片");
        request.prompt = QStringLiteral("导出");
        request.directory = folderOf(sourceURL);
        request.suggestedFileName = PDFImageExporter::singlePageFileName(sourceURL, pageIndices.value(0), options.format);
        request.nameFilters = {options.format == PDFImageExportFormat::png ? QStringLiteral("PNG 图片 (*.png)")
                                                                           : QStringLiteral("JPEG 图片 (*.jpg *.jpeg)")};
        request.parentWindow = dialogWindow();
        DesktopServices::shared().chooseSaveDestination(
            request, [model, documentData, documentPassword, pageIndices, options](std::optional<QUrl> chosen) {
                // A dismissed panel and a destination that is no local file both end the export
                // quietly.
                if (!model || !chosen || !chosen->isLocalFile())
                    return;
                const QUrl destination = withFormatExtension(*chosen, options.format);
                // No cleanup directory here: the file lands in a folder the user already had,
                // which a failed export must not remove.
                model->runPDFImageExport(documentData, documentPassword, pageIndices, {destination}, options,
                                         destination, std::nullopt);
            });
        return;
    }

    FolderPanelRequest request;
    request.title = QStringLiteral("选择导出文件夹");
    request.prompt = QStringLiteral("导出");
    request.directory = folderOf(sourceURL);
    request.parentWindow = dialogWindow();
    DesktopServices::shared().chooseFolder(
        request, [model, sourceURL, documentData, documentPassword, pageIndices, options](std::optional<QUrl> folder) {
            if (!model || !folder || !folder->isLocalFile())
                return;
            // The result holds either a failure or the new directory's URL, so the std::get below
            // is reached only once the failure is ruled out.
            const auto created
                = PDFImageExporter::createUniqueExportDirectory(*folder, PDFImageExporter::exportDirectoryBaseName(sourceURL));
            if (const PdfFailure* failure = std::get_if<PdfFailure>(&created)) {
                model->setErrorMessage(describe(*failure));
                return;
            }
            const QUrl directory = std::get<QUrl>(created);
            const QList<QUrl> destinations
                = PDFImageExporter::allPagesDestinationURLs(sourceURL, directory, pageIndices, options.format);
            // The directory was made for this export alone, so it can be both revealed on success
            // and handed over for cleanup on failure.
            model->runPDFImageExport(documentData, documentPassword, pageIndices, destinations, options, directory,
                                     directory);
        });
}

// Last step: fills the job, puts up a progress sheet and starts the exporter. The job is moved
// away at the end, so its control and callbacks have to be set before startExport.
void DocumentModel::runPDFImageExport(const QByteArray& documentData, const QByteArray& documentPassword,
                                      const QList<int>& pageIndices,
                                      const QList<QUrl>& destinationURLs, const PDFImageExportOptions& options,
                                      const QUrl& revealURL, const std::optional<QUrl>& cleanupDirectoryOnFailure)
{
    PDFImageExporter::Job job;
    job.documentData = documentData;
    job.documentPassword = documentPassword;
    job.pageIndices = pageIndices;
    job.destinationURLs = destinationURLs;
    job.options = options;
    job.cleanupDirectoryOnFailure = cleanupDirectoryOnFailure;
    // libvips encodes pages markedly faster than Qt's writers.
    job.encoder = ImageLoading::encodeExportImage;
    // Shared between the job and the sheet's stop button, which keeps its own reference after the
    // job has been moved.
    job.control = std::make_shared<PDFImageExporter::ExportControl>();

    const int total = int(pageIndices.size());
    const auto progressText = [total](int page) {
        return QStringLiteral("正在导出第 ") + QString::number(page) + QStringLiteral(" 页，共 ") + QString::number(total)
            + QStringLiteral(" 页");
    };
    ProgressRequest progress;
    // The text names the page being worked on, the bar counts the pages done: it starts at page 1
    // with 0 done.
    progress.text = progressText(1);
    progress.stopTitle = QStringLiteral("停止");
    progress.delayMilliseconds = 1000;
    progress.parentWindow = dialogWindow();
    // Each export has its own number, so a second one started meanwhile neither updates nor takes
    // down the first one's sheet.
    const quint64 exportID = ++m_lastExportID;
    m_exportProgressSheets[exportID]
        = DesktopServices::shared().beginProgress(progress, [control = job.control] { control->stopRequested = true; });
    m_exportProgressSheets[exportID]->setProgress(0, total);

    QPointer<DocumentModel> model(this);
    // With 3 pages, the first one written shows page 2 and a bar at 1 of 3. After the third
    // nothing is posted, as there is no page 4 to name and the finished export takes the sheet
    // down.
    job.control->onPageWritten = [model, exportID, total, progressText](int written) {
        if (written >= total)
            return;
        BackgroundWork::toMainThread(model, [exportID, written, total, text = progressText(written + 1)](DocumentModel* self) {
            // An update can arrive after the export has ended and its sheet is erased; looking it
            // up with find leaves the map as it is, where operator[] would add an empty entry.
            if (const auto sheet = self->m_exportProgressSheets.find(exportID); sheet != self->m_exportProgressSheets.end()) {
                sheet->second->setText(text);
                sheet->second->setProgress(written, total);
            }
        });
    };
    PDFImageExporter::startExport(this, std::move(job), [model, exportID, revealURL](PDFImageExporter::Outcome outcome) {
        if (!model)
            return;
        // The sheet goes first, whatever the outcome. Then a failure is reported, a success is
        // revealed, and an export the user stopped says nothing.
        model->m_exportProgressSheets.erase(exportID);
        if (outcome.failure)
            model->setErrorMessage(describe(*outcome.failure));
        else if (!outcome.stopped)
            DesktopServices::shared().revealInFileManager({revealURL});
    });
}

} // namespace quillet
