// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a PDF beyond paging through it: copying its text, its outline, and going to a page by
// its number or label.
#include "model/DocumentModel.h"

#include "platform/BackgroundWork.h"
#include "pdf/PdfDocument.h"
#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quillet {

bool DocumentModel::selectedPDFHasOutline()
{
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind != DocKind::pdf)
        return false;
    // Only a document already open: asking must not open (or ask the password of) a file.
    settlePDFReadings();
    const std::shared_ptr<PdfDocument> document = m_pdfDocumentCache.value(selected->url);
    if (!document)
        return false;
    if (const std::optional<QList<PdfOutlineItem>> outline = document->knownOutline())
        return !outline->isEmpty();
    // Read on the pool, as the menus ask on every refresh; they are told again once it is in.
    if (m_outlineReadings.value(selected->url).lock() != document) {
        m_outlineReadings.insert(selected->url, document);
        const std::weak_ptr<PdfDocument> reading = document;
        BackgroundWork::run(
            this,
            [reading] {
                const std::shared_ptr<PdfDocument> read = reading.lock();
                return read && !read->outline().isEmpty();
            },
            [](DocumentModel* model, bool found) {
                if (found)
                    Q_EMIT model->changed();
            });
    }
    return false;
}

bool DocumentModel::goToPDFPage(const QString& numberOrLabel)
{
    const std::optional<OpenFile> selected = selectedFile();
    PdfPageView* view = pdfPageView();
    if (!selected || selected->kind != DocKind::pdf || !view || !view->document())
        return false;
    const std::shared_ptr<PdfDocument> document = view->document();
    const QString wanted = numberOrLabel.trimmed();
    // A number is a page's place in the file, as the window counts pages; anything else a label.
    bool isNumber = false;
    const int number = wanted.toInt(&isNumber);
    int index = isNumber && number >= 1 && number <= document->pageCount() ? number - 1 : -1;
    if (index < 0)
        index = document->pageIndexForLabel(wanted);
    if (index < 0)
        return false;
    view->goToLinkDestination(PdfDestination{index, std::nullopt, std::nullopt});
    return true;
}

void DocumentModel::promptForPDFPage()
{
    promptForPDFPage(QString());
}

void DocumentModel::promptForPDFPage(const QString& notFound)
{
    PdfPageView* view = pdfPageView();
    const std::optional<OpenFile> selected = selectedFile();
    if (!selected || selected->kind != DocKind::pdf || !view || !view->document())
        return;
    const QString range = QStringLiteral("（1–") + QString::number(view->document()->pageCount()) + QStringLiteral("）");
    TextPromptRequest request;
    request.title = QStringLiteral("前往页码");
    request.message = notFound.isEmpty()
        ? QStringLiteral("输入页码") + range + QStringLiteral("或页面标签。")
        : QStringLiteral("找不到页码“") + notFound + QStringLiteral("”。输入页码") + range + QStringLiteral("或页面标签。");
    request.initialText = notFound.isEmpty() ? QString::number(m_currentPDFPage) : notFound;
    request.confirmTitle = QStringLiteral("前往");
    request.cancelTitle = QStringLiteral("取消");
    request.parentWindow = dialogWindow();
    QPointer<DocumentModel> model(this);
    const QUrl url = selected->url;
    DesktopServices::shared().promptForText(request, [model, url](std::optional<QString> answer) {
        if (!model || !answer || answer->trimmed().isEmpty())
            return;
        // Asked about this file: another one selected meanwhile is not moved.
        const std::optional<OpenFile> now = model->selectedFile();
        if (!now || now->url != url)
            return;
        if (!model->goToPDFPage(*answer))
            model->promptForPDFPage(answer->trimmed());
    });
}

} // namespace quillet
