// Printing the selected file: the print dialog, then a job of its own that paints the pages.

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

void DocumentModel::print()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind == DocKind::none)
        return;
    const QUrl url = selected->url;
    const QString name = QFileInfo(url.path()).fileName();
    const QString failure = QStringLiteral("无法打印「") + name + QStringLiteral("」。");

    // What is printed is taken now: later edits and turns are not in this print.
    QByteArray documentData;
    QByteArray password;
    std::optional<ImageSaveInput> image;
    PrintRequest request;
    request.documentName = name;
    request.parentWindow = dialogWindow();
    if (selected->kind == DocKind::pdf) {
        const std::shared_ptr<PdfDocument> document = pdfDocument(url);
        if (document)
            documentData = document->dataRepresentation();
        if (!document || documentData.isEmpty()) {
            setErrorMessage(failure);
            return;
        }
        password = document->engine()->password();
        request.pageCount = document->pageCount();
        const PdfPageView* view = pdfPageView();
        const int shown = view && view->document() == document && view->currentPage() ? document->index(view->currentPage()) : -1;
        request.currentPage = shown >= 0 ? shown + 1 : std::max(1, currentPDFPage());
    } else {
        image = imageSaveInput(url);
    }

    QPointer<DocumentModel> model(this);
    DesktopServices::shared().choosePrintSetup(
        request, [model, url, failure, documentData, password, image](std::optional<PrintSetup> setup) mutable {
            if (!model || !setup || !setup->device || setup->pages.isEmpty())
                return;
            const bool pdf = !documentData.isEmpty();
            const int total = pdf ? int(setup->pages.size()) : 1;
            auto control = std::make_shared<PagePrinter::Control>();
            control->abort = setup->abort;
            ProgressRequest progress;
            progress.text = progressText(1, total);
            progress.stopTitle = QStringLiteral("停止");
            progress.parentWindow = model->dialogWindow();
            std::shared_ptr<ProgressSheet> sheet
                = DesktopServices::shared().beginProgress(progress, [control] { control->stopRequested = true; });
            std::weak_ptr<ProgressSheet> shownSheet = sheet;
            control->onPagePrinted = [shownSheet, total](int printed) {
                if (printed >= total)
                    return;
                QMetaObject::invokeMethod(QCoreApplication::instance(), [shownSheet, text = progressText(printed + 1, total)] {
                    if (const std::shared_ptr<ProgressSheet> shown = shownSheet.lock())
                        shown->setText(text);
                }, Qt::QueuedConnection);
            };
            ++model->m_printsRunning;
            printThreads().start([model, url, failure, documentData, password, image = std::move(image),
                                  setup = std::move(*setup), control, sheet = std::move(sheet)]() mutable {
                PagePrinter::Outcome outcome;
                if (!documentData.isEmpty()) {
                    outcome = PagePrinter::printPdfPages(*setup.device, documentData, password, setup.pages, *control);
                } else {
                    // As it would be saved: the file's own pixels under its edits.
                    ImageSaveInput input = image.value_or(ImageSaveInput{});
                    if (input.base.isNull()) {
                        input.base = ImageLoading::loadOriented(url);
                        input.nominalSize = input.base.deviceIndependentSize();
                    }
                    const QImage flattened = input.base.isNull()
                        ? QImage()
                        : ImageComposition::flattened(input.base, input.nominalSize, input.edits);
                    outcome = PagePrinter::printImage(*setup.device, flattened, *control);
                }
                // The printer is let go here, where it was painted.
                setup = {};
                QMetaObject::invokeMethod(QCoreApplication::instance(), [model, failure, outcome, sheet = std::move(sheet)]() mutable {
                    sheet.reset();
                    if (!model)
                        return;
                    --model->m_printsRunning;
                    if (outcome == PagePrinter::Outcome::failed)
                        model->setErrorMessage(failure);
                    Q_EMIT model->printFinished();
                }, Qt::QueuedConnection);
            });
        });
}

} // namespace quillet
