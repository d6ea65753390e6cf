// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the selected file: the print dialog, then a job of its own that paints the pages.

#include "platform/BackgroundWork.h"
#include "model/DocumentModel.h"

#include "imageio/ImageLoading.h"
#include "markup/ImageComposition.h"
#include "model/PagePrinter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfPageView.h"
#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

namespace quillet {

namespace {
// A print holds its thread for as long as the printer takes the pages: not the global pool's.
QThreadPool& printThreads()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        // The application object waits for the prints as it goes.
        qAddPostRoutine(DocumentModel::waitForPrints);
        return made;
    }();
    return *pool;
}

QString progressText(int page, int total)
{
    return QStringLiteral("正在打印第 ") + QString::number(page) + QStringLiteral(" 页，共 ") + QString::number(total)
        + QStringLiteral(" 页");
}
} // namespace

void DocumentModel::waitForPrints()
{
    printThreads().waitForDone();
}

// What a print of one file needs, taken on the main thread when it is asked for: later edits
// and turns are not in it.
struct PrintInput {
    QUrl url;
    QString failure;
    QByteArray documentData; // a PDF with its rotations; empty for an image
    QByteArray password;
    std::optional<DocumentModel::ImageSaveInput> image;
    PrintRequest request;
};

namespace {

// The image as it would be saved: the file's own pixels under its edits.
QImage flattenedForPrint(const PrintInput& input)
{
    DocumentModel::ImageSaveInput image = input.image.value_or(DocumentModel::ImageSaveInput{});
    if (image.base.isNull()) {
        image.base = ImageLoading::loadOriented(input.url);
        image.nominalSize = image.base.deviceIndependentSize();
    }
    return image.base.isNull() ? QImage() : ImageComposition::flattened(image.base, image.nominalSize, image.edits);
}

// A preview is drawn coarser than paper needs: it only has to be seen on a screen.
constexpr double previewDpi = 96;
} // namespace

std::shared_ptr<const PrintInput> DocumentModel::printInput()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind == DocKind::none)
        return nullptr;
    auto input = std::make_shared<PrintInput>();
    input->url = selected->url;
    const QString name = QFileInfo(input->url.path()).fileName();
    input->failure = QStringLiteral("无法打印「") + name + QStringLiteral("」。");
    input->request.documentName = name;
    input->request.parentWindow = dialogWindow();
    if (selected->kind == DocKind::pdf) {
        const std::shared_ptr<PdfDocument> document = pdfDocument(input->url);
        if (document)
            input->documentData = document->dataRepresentation();
        if (!document || input->documentData.isEmpty()) {
            setErrorMessage(input->failure);
            return nullptr;
        }
        input->password = document->engine()->password();
        input->request.pageCount = document->pageCount();
        const PdfPageView* view = pdfPageView();
        const int shown = view && view->document() == document && view->currentPage() ? document->index(view->currentPage()) : -1;
        input->request.currentPage = shown >= 0 ? shown + 1 : std::max(1, currentPDFPage());
    } else {
        input->image = imageSaveInput(input->url);
    }
    return input;
}

void DocumentModel::print()
{
    const std::shared_ptr<const PrintInput> input = printInput();
    if (!input)
        return;
    QPointer<DocumentModel> model(this);
    DesktopServices::shared().choosePrintSetup(input->request, [model, input](std::optional<PrintSetup> setup) {
        if (model && setup)
            model->startPrint(input, std::move(*setup));
    });
}

void DocumentModel::printPreview()
{
    const std::shared_ptr<const PrintInput> input = printInput();
    if (!input)
        return;
    QPointer<DocumentModel> model(this);
    const auto paint = [input](QPagedPaintDevice& device) {
        PagePrinter::Control control;
        if (input->documentData.isEmpty()) {
            PagePrinter::printImage(device, flattenedForPrint(*input), control);
            return;
        }
        QList<int> pages;
        for (int page = 0; page < input->request.pageCount; ++page)
            pages.append(page);
        PagePrinter::printPdfPages(device, input->documentData, input->password, pages, control, previewDpi);
    };
    DesktopServices::shared().showPrintPreview(input->request, paint, [model, input](std::optional<PrintSetup> setup) {
        if (model && setup)
            model->startPrint(input, std::move(*setup));
    });
}

void DocumentModel::startPrint(std::shared_ptr<const PrintInput> input, PrintSetup setup)
{
    if (!setup.device || setup.pages.isEmpty())
        return;
    const bool pdf = !input->documentData.isEmpty();
    const int total = pdf ? int(setup.pages.size()) : 1;
    auto control = std::make_shared<PagePrinter::Control>();
    control->abort = setup.abort;
    ProgressRequest progress;
    progress.text = progressText(1, total);
    progress.stopTitle = QStringLiteral("停止");
    progress.parentWindow = dialogWindow();
    std::shared_ptr<ProgressSheet> sheet
        = DesktopServices::shared().beginProgress(progress, [control] { control->stopRequested = true; });
    std::weak_ptr<ProgressSheet> shownSheet = sheet;
    QPointer<DocumentModel> model(this);
    control->onPagePrinted = [model, shownSheet, total](int printed) {
        if (printed >= total)
            return;
        BackgroundWork::toMainThread(model, [shownSheet, text = progressText(printed + 1, total)](DocumentModel*) {
            if (const std::shared_ptr<ProgressSheet> shown = shownSheet.lock())
                shown->setText(text);
        });
    };
    ++m_printsRunning;
    BackgroundWork::run(
        this,
        [input, setup = std::move(setup), control]() mutable {
            const PagePrinter::Outcome outcome = input->documentData.isEmpty()
                ? PagePrinter::printImage(*setup.device, flattenedForPrint(*input), *control)
                : PagePrinter::printPdfPages(*setup.device, input->documentData, input->password, setup.pages, *control);
            // The printer is let go here, where it was painted.
            setup = {};
            return outcome;
        },
        // The sheet goes on the main thread, whether or not the model is still there.
        [input, sheet = std::move(sheet)](DocumentModel* model, PagePrinter::Outcome outcome) mutable {
            sheet.reset();
            if (!model)
                return;
            --model->m_printsRunning;
            if (outcome == PagePrinter::Outcome::failed)
                model->setErrorMessage(input->failure);
            Q_EMIT model->printFinished();
        },
        BackgroundWork::Options().on(printThreads()).handedBackEvenWhenGone());
}

} // namespace quillet
