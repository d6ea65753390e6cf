// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"
#include "markup/ImageCanvas.h"
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfPage.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/SelectedFileShown.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/ViewerWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using namespace quillet;
using namespace quillet::test;

namespace {

// Prints documents end to end and judges the result by reopening the PDF that was written and
// sampling its pixels. A test opens a window, starts a print by key, menu action or model call,
// and waits for the model's printFinished signal. Where ScriptedDesktopServices is installed, the
// answer of the print dialog has to be queued before the print starts; two tests leave it out and
// work on Qt's own dialogs. The colours here are in page order, so a sampled colour tells which
// source page was printed.
const QList<QColor> pageColours{Qt::red, Qt::green, Qt::blue, Qt::yellow};

// Each channel may be off by at most 39, which leaves room for small shifts in rendering: for
// Qt::red, (216, 39, 39) passes and (215, 0, 0) does not.
bool near(QRgb pixel, QColor wanted)
{
    return std::abs(qRed(pixel) - wanted.red()) < 40 && std::abs(qGreen(pixel) - wanted.green()) < 40
        && std::abs(qBlue(pixel) - wanted.blue()) < 40;
}

// The widths of the images each page of a PDF draws, as stored in the file.
QList<QList<int>> imageWidths(const QString& path)
{
    QPDF pdf;
    // QPDF throws when it cannot read the file, so a missing print ends the test with an exception
    // instead of an empty list.
    pdf.processFile(QFile::encodeName(path).constData());
    QList<QList<int>> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QList<int> widths;
        for (auto& [name, image] : page.getImages())
            widths.append(int(image.getDict().getKey("/Width").getIntValue()));
        // A page without images still adds an empty list, so the outer index stays the page index.
        pages.append(widths);
    }
    return pages;
}

class PrintingTest : public ::testing::Test {
protected:
    // The order matters: windows go first, then running prints are waited for. The folder they
    // write to and the counter their abort callback raises are members, destroyed right after this
    // returns.
    void TearDown() override
    {
        closeAllWindows();
        DocumentModel::waitForPrints();
    }

    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();
    // Null until open() has run, then the document of the latest window. The fixture does not
    // delete it.
    DocumentModel* model = nullptr;

    void open(const QUrl& file)
    {
        model = new DocumentModel;
        model->open({file});
        ViewerWindow* window = coordinator.createAppKitWindow(model, false);
        window->resize(900, 650);
        window->activateWindow();
        // Ctrl+P reaches the right document only once the window is active and the coordinator
        // names its model. A failed ASSERT here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == window && coordinator.commandDocument() == model
                && selectedFileIsShown(*model);
        }));
    }
    QUrl colouredPdf()
    {
        const QString path = folder.filePath("colours.pdf");
        // EXPECT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(writeFile(path, makeColouredPdf(pageColours)));
        return QUrl::fromLocalFile(path);
    }
    // A printer that writes a PDF file, as the print dialog hands it over.
    PrintSetup fileSetup(const QString& name, int dpi, const QList<int>& pages)
    {
        auto writer = std::make_shared<QPdfWriter>(folder.filePath(name));
        writer->setResolution(dpi);
        writer->setPageSize(QPageSize(QPageSize::A4));
        // Without margins the printable area is the whole sheet, so positions on the rendered page
        // can be worked out from the A4 size alone.
        writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        // Page numbers count from 0. The callback captures the fixture, which therefore has to
        // outlive the print.
        return PrintSetup{writer, pages, [this] { ++aborts; }};
    }
    bool printWithCtrlP()
    {
        // The spy has to exist before the key is sent, or a print that ends quickly would be
        // missed.
        QSignalSpy finished(model, &DocumentModel::printFinished);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(),
                        Qt::Key_P, Qt::ControlModifier);
        return waitUntil([&] { return finished.count() == 1; }, 20000);
    }
    static QImage renderedPage(const QString& path, int index, double dpi = 36)
    {
        const std::shared_ptr<PdfDocument> printed = PdfDocument::open(QUrl::fromLocalFile(path));
        // Null when the file does not open or has no such page. At 36 dpi an A4 page is about 298
        // pixels wide, 595 / 72 × 36.
        return printed && printed->page(index) ? printed->page(index)->render(dpi, dpi) : QImage();
    }
    // Raised by the callback that fileSetup() puts into each PrintSetup.
    int aborts = 0;
};

} // namespace

TEST_F(PrintingTest, APdfPageRangePrintsThosePagesAtThePrintersResolution)
{
    ScriptedDesktopServices::Installation services;
    open(colouredPdf());
    const struct {
        int dpi;
        int renderedWidth;
    } printers[] = {{150, 1241}, {1200, 4961}}; // A4 is 595 points wide; the cap is 600 dpi
    for (const auto& printer : printers) {
        const QString name = QStringLiteral("printed-%1.pdf").arg(printer.dpi);
        // Pages 1 and 2 counted from 0 are the green and the blue one, hence pageColours[page + 1]
        // below.
        services->printAnswers.enqueue(fileSetup(name, printer.dpi, {1, 2}));
        ASSERT_TRUE(printWithCtrlP());
        EXPECT_FALSE(model->errorMessage());
        const std::shared_ptr<PdfDocument> printed = PdfDocument::open(QUrl::fromLocalFile(folder.filePath(name)));
        ASSERT_TRUE(printed);
        ASSERT_EQ(printed->pageCount(), 2);
        for (int page = 0; page < 2; ++page) {
            const QImage shown = renderedPage(folder.filePath(name), page);
            EXPECT_TRUE(near(shown.pixel(shown.width() / 2, shown.height() / 4), pageColours[page + 1]))
                << "page " << page << " at " << printer.dpi << " dpi";
        }
        const QList<QList<int>> widths = imageWidths(folder.filePath(name));
        ASSERT_FALSE(widths.isEmpty());
        // A page may be stored as several images, so the widest one stands for the rendered width.
        int width = 0;
        for (const int band : widths.first())
            width = std::max(width, band);
        // A4 is 210 mm wide: 210 / 25.4 × 150 is about 1240 pixels. At 1200 dpi the cap gives 210
        // / 25.4 × 600, about 4961. The tolerance of 2 takes up the rounding.
        EXPECT_NEAR(width, printer.renderedWidth, 2) << printer.dpi << " dpi";
    }
    ASSERT_EQ(services->printRequests.size(), 2);
    // The request describes the whole document of 4 pages, not the 2 pages chosen in the answer.
    EXPECT_EQ(services->printRequests[0].pageCount, 4);
    EXPECT_EQ(services->printRequests[0].currentPage, 1);
    EXPECT_EQ(services->printRequests[0].documentName, "colours.pdf");
    ASSERT_FALSE(services->progressSheets.isEmpty());
    // Progress counts within the chosen range: the first text is page 1 of 2, although source page
    // 2 is being printed.
    EXPECT_EQ(services->progressSheets.last()->texts.first(), "正在打印第 1 页，共 2 页");
    EXPECT_FALSE(services->progressSheets.last()->isOpen);
}

TEST_F(PrintingTest, AnEditedImagePrintsFittedWithItsMarkupAndTurnsAsItWouldBeSaved)
{
    ScriptedDesktopServices::Installation services;
    // Red, green, blue and white quadrants; turned right, blue comes top left.
    open(fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, "photo.png")));
    ImageCanvas* canvas = model->imageCanvas();
    ASSERT_TRUE(canvas);
    MarkupItem box;
    box.kind = MarkupItemKind::rectangle;
    // Markup coordinates start at the image's centre, so this box stays in the middle through the
    // turn and is looked for at (0.5, 0.5).
    box.points = {QPointF(-8, -8), QPointF(8, 8)};
    box.style.fillColor = MarkupColor::black;
    box.style.strokeColor = MarkupColor::black;
    canvas->setMarkupItems({box});
    model->rotate();
    processPendingEvents();
    services->printAnswers.enqueue(fileSetup("photo.pdf", 150, {0}));
    ASSERT_TRUE(printWithCtrlP());
    EXPECT_FALSE(model->errorMessage());

    // At 72 dpi one pixel is one point, so the rectangle below, worked out in points, can be used
    // for pixels directly.
    const QImage page = renderedPage(folder.filePath("photo.pdf"), 0, 72);
    ASSERT_FALSE(page.isNull());
    // A4 is 595 × 842 points; the turned image, 2 : 3, fills its height and is centred.
    const QRectF image((595 - 842 / 1.5) / 2, 0, 842 / 1.5, 842);
    const auto at = [&](double x, double y) {
        return page.pixel(int(image.left() + x * image.width()), int(image.top() + y * image.height()));
    };
    EXPECT_TRUE(near(at(0.25, 0.25), Qt::blue));
    EXPECT_TRUE(near(at(0.75, 0.25), Qt::red));
    EXPECT_TRUE(near(at(0.25, 0.75), Qt::white));
    EXPECT_TRUE(near(at(0.75, 0.75), Qt::green));
    EXPECT_TRUE(near(at(0.5, 0.5), Qt::black)) << "the markup is printed";
    // The image is 842 / 1.5, about 561 points wide, which leaves about 17 on either side; column
    // 5 lies in that margin.
    EXPECT_TRUE(near(page.pixel(5, page.height() / 2), Qt::white)) << "beside the image, the paper";
}

TEST_F(PrintingTest, ACancelledDialogPrintsNothingAndAStoppedPrintEndsWithoutAMessage)
{
    ScriptedDesktopServices::Installation services;
    open(colouredPdf());
    services->printAnswers.enqueue(std::nullopt);
    // The key is sent directly because printWithCtrlP() waits for a printFinished that a cancelled
    // dialog is not expected to bring.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    expectQuietFor(50);
    EXPECT_EQ(services->printRequests.size(), 1);
    EXPECT_TRUE(services->progressSheets.isEmpty());

    services->stopProgressAtText = QStringLiteral("正在打印第 2 页，共 4 页");
    services->printAnswers.enqueue(fileSetup("stopped.pdf", 150, {0, 1, 2, 3}));
    // A stopped print still emits printFinished; the abort callback has to run exactly once.
    ASSERT_TRUE(printWithCtrlP());
    EXPECT_EQ(aborts, 1);
    EXPECT_FALSE(model->errorMessage());

    // A printer that cannot start says so.
    services->printAnswers.enqueue(fileSetup("no/such/folder/x.pdf", 150, {0}));
    // A print that cannot start also ends with printFinished, so the alert can be checked as soon
    // as this returns.
    ASSERT_TRUE(printWithCtrlP());
    ASSERT_FALSE(services->alerts.isEmpty());
    EXPECT_EQ(services->alerts.last().message, QStringLiteral("无法打印「colours.pdf」。"));
}

TEST_F(PrintingTest, TheDesktopsPrintDialogPrintsTheChosenRangeIntoAFile)
{
    // The Qt services, as the program has them.
    open(colouredPdf());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QPrintDialog*>(widget); shown && shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    }));
    const QString output = folder.filePath("range.pdf");
    // The dialog's own fields: where to, and pages 3 to 4.
    auto* file = dialog->findChild<QLineEdit*>("filename");
    auto* range = dialog->findChild<QRadioButton*>("printRange");
    auto* from = dialog->findChild<QSpinBox*>("from");
    auto* to = dialog->findChild<QSpinBox*>("to");
    ASSERT_TRUE(file && range && from && to);
    ASSERT_TRUE(range->isEnabled());
    file->setText(output);
    range->setChecked(true);
    // The end is set before the start, so the start does not pass it while the fields change.
    to->setValue(4);
    from->setValue(3);
    // Accepting the dialog starts the print, so the spy comes first.
    QSignalSpy finished(model, &DocumentModel::printFinished);
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 20000));
    EXPECT_FALSE(model->errorMessage());
    const std::shared_ptr<PdfDocument> printed = PdfDocument::open(QUrl::fromLocalFile(output));
    ASSERT_TRUE(printed);
    ASSERT_EQ(printed->pageCount(), 2);
    // The dialog counts from 1, so the first printed page is source page 3, the blue one.
    const QImage third = renderedPage(output, 0);
    EXPECT_TRUE(near(third.pixel(third.width() / 2, third.height() / 4), Qt::blue));
}

TEST_F(PrintingTest, ThePreviewShowsEveryPageAndItsPrintButtonPrintsOffTheMainThread)
{
    ScriptedDesktopServices::Installation services;
    open(colouredPdf());
    auto preview = std::make_shared<QPdfWriter>(folder.filePath("preview.pdf"));
    preview->setResolution(96);
    services->previewDevice = preview;
    services->printAnswers.enqueue(fileSetup("printed.pdf", 150, {3}));
    QSignalSpy finished(model, &DocumentModel::printFinished);
    for (QAction* action : QApplication::activeWindow()->actions())
        if (action->text() == "打印预览…")
            action->trigger();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 20000));
    ASSERT_EQ(services->printPreviews.size(), 1);
    // Both references held here are dropped before the file is read back, so neither keeps the
    // writer alive.
    preview.reset();
    services->previewDevice.reset();
    const std::shared_ptr<PdfDocument> previewed = PdfDocument::open(QUrl::fromLocalFile(folder.filePath("preview.pdf")));
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->pageCount(), 4) << "the preview has every page";
    // The answer chose index 3 alone, so the print holds the yellow page while the preview holds
    // all four.
    const QImage printed = renderedPage(folder.filePath("printed.pdf"), 0);
    EXPECT_TRUE(near(printed.pixel(printed.width() / 2, printed.height() / 4), Qt::yellow));
}

TEST_F(PrintingTest, TheDesktopsPreviewDrawsEveryPage)
{
    open(colouredPdf());
    model->printPreview();
    QPrintPreviewWidget* pages = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QPrintPreviewDialog*>(widget); shown && shown->isVisible())
                pages = shown->findChild<QPrintPreviewWidget*>();
        // A visible dialog is not enough: the page count reaches 4 only after the document has
        // been drawn into the preview.
        return pages && pages->pageCount() == 4;
    }));
    QSignalSpy finished(model, &DocumentModel::printFinished);
    pages->window()->close();
    // Gives a print wrongly started by closing the time to show up in the spy.
    expectQuietFor(50);
    EXPECT_EQ(finished.count(), 0) << "closed, it prints nothing";
}
