// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "viewers/pdf/PDFImageExportOptionsView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"
#include "support/ShownPdfModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QPushButton>
#include <gtest/gtest.h>

#include <vips/vips8>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace quillet;
using namespace quillet::test;

namespace {

// Drives image export of PDF pages from the model and checks the files, panels, progress and error
// messages that result. A typical test installs scripted desktop services, shows a generated PDF,
// queues the panel answer, starts the export, and answers the options sheet with simulated clicks.
// The export then runs on while the test turns the event loop until a revealed file, a closed
// progress sheet or an error message marks the end. Panel answers have to be queued before the
// sheet is answered, because a panel that finds no answer counts as cancelled.
class DocumentModelPDFExport : public ::testing::Test {
protected:
    // Events a test leaves queued run here, so they can't reach into the next test, which shares
    // the same application.
    void TearDown() override { processPendingEvents(); }
};

// Polls the top-level widgets until a visible options sheet turns up. Returns null when waitUntil
// gives up, so callers have to check the result.
PDFImageExportOptionsView* openSheet()
{
    PDFImageExportOptionsView* found = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<PDFImageExportOptionsView*>(widget); sheet && sheet->isVisible())
                found = sheet;
        return found != nullptr;
    });
    return found;
}

// Answers the options sheet: 继续 with the given resolution and format, or 取消.
bool answerSheet(std::optional<PDFImageExportOptions> options)
{
    // With no sheet on screen the answer is false, which lets callers stop with ASSERT_TRUE
    // instead of waiting for an export that can't start.
    PDFImageExportOptionsView* sheet = openSheet();
    if (!sheet)
        return false;
    QString title = QStringLiteral("取消");
    if (options) {
        // Index 1 is chosen for 144 and index 0 for any other value, so 300 selects the first
        // entry.
        sheet->dpiPicker()->setCurrentIndex(options->dpi == 144 ? 1 : 0);
        sheet->formatPicker()->setCurrentIndex(options->format == PDFImageExportFormat::jpeg ? 1 : 0);
        title = QStringLiteral("继续");
    }
    // The button is found by its label. A true result tells that a sheet was there to answer,
    // while the effect of the click is left to the caller to check.
    for (QPushButton* button : sheet->findChildren<QPushButton*>())
        if (button->text() == title)
            QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Looks once and doesn't wait, unlike openSheet, which would use up its whole timeout to show that
// no sheet exists. Pending events should be processed before calling it.
bool openSheetVisible()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<PDFImageExportOptionsView*>(widget) && widget->isVisible())
            return true;
    return false;
}

// 144 DPI is twice the 72 points of an inch, so a page of 595 by 842 points becomes 1190 by 1684
// pixels.
constexpr PDFImageExportOptions png144{PDFImageExportFormat::png, 144};

// Lists files and folders alike, sorted by name, so a comparison with Report.pdf alone also
// notices a leftover export folder.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// The document with the media box of one page made as large as given (points).
QByteArray withPageSize(const QByteArray& pdf, int pageIndex, double width, double height)
{
    QPDF doc;
    // QPDF reads from this memory without copying it, so the bytes must outlive doc. The caller's
    // array does.
    doc.processMemoryFile("fixture.pdf", pdf.constData(), size_t(pdf.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(doc).getAllPages();
    QPDFObjectHandle box = QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height));
    // pageIndex counts from zero and isn't checked against the number of pages.
    pages[size_t(pageIndex)].getObjectHandle().replaceKey("/MediaBox", box);
    // A crop box would take precedence over the media box as the visible area and hide the new
    // size.
    pages[size_t(pageIndex)].getObjectHandle().removeKey("/CropBox");
    QPDFWriter writer(doc);
    // Memory output has to be selected before write(), and the buffer can be fetched only
    // afterwards.
    writer.setOutputMemory();
    writer.write();
    // getBuffer() hands ownership to the caller, hence the unique_ptr. The returned QByteArray
    // holds its own copy of the bytes.
    std::unique_ptr<Buffer> out(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(out->getBuffer()), qsizetype(out->getSize()));
}

} // namespace

TEST_F(DocumentModelPDFExport, CurrentPageIsThePageShownAndIsRevealedWhenWritten)
{
    // Declared before the model, so it is destroyed after it and stays installed for as long as
    // the model can call it.
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(4));
    // The view counts from zero: index 2 is the third page, which the suggested file name calls
    // 第3页.
    shown.view.goToPage(2);
    const QUrl chosen = QUrl::fromLocalFile(shown.path("out/Report-第3页.png"));
    QDir(shown.folder.path()).mkdir("out");
    services->savePanelAnswers.enqueue(chosen);

    shown.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
    ASSERT_TRUE(answerSheet(png144));
    // The reveal comes after the file is written, so it serves as the signal that the export has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return !services->revealedFiles.isEmpty(); }, 10000));

    ASSERT_EQ(services->savePanels.size(), 1);
    const SavePanelRequest& panel = services->savePanels.first();
    EXPECT_EQ(panel.title, QStringLiteral("导出当前页为图片"));
    EXPECT_EQ(panel.prompt, QStringLiteral("导出"));
    EXPECT_EQ(panel.suggestedFileName, QStringLiteral("Report-第3页.png"));
    // The panel starts in the PDF's own folder, even though the scripted answer lies in the out
    // folder below it.
    EXPECT_EQ(panel.directory, shown.folder.path());
    EXPECT_EQ(services->revealedFiles.first(), QList<QUrl>{chosen});
    QImageReader written(chosen.toLocalFile());
    EXPECT_EQ(written.format(), "png");
    EXPECT_EQ(written.size(), QSize(1190, 1684));
    EXPECT_FALSE(shown.model.errorMessage());
}

TEST_F(DocumentModelPDFExport, ExportsThePagesAsTurnedWhenAsked)
{
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(2));
    shown.model.rotate();
    const QUrl chosen = QUrl::fromLocalFile(shown.path("turned.png"));
    services->savePanelAnswers.enqueue(chosen);

    shown.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
    // Turned back before the export runs: the snapshot was taken when it was asked for.
    shown.model.rotate();
    shown.model.rotate();
    shown.model.rotate();
    ASSERT_TRUE(answerSheet(png144));
    ASSERT_TRUE(waitUntil([&] { return !services->revealedFiles.isEmpty(); }, 10000));
    // One turn makes the page 842 by 595 points, doubled at 144 DPI to 1684 by 1190. The three
    // later turns bring the model back to upright, so an export reading the live rotation would
    // give 1190 by 1684.
    EXPECT_EQ(QImageReader(chosen.toLocalFile()).size(), QSize(1684, 1190));
}

TEST_F(DocumentModelPDFExport, ANameWithoutTheFormatsExtensionGetsIt)
{
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(1));
    services->savePanelAnswers.enqueue(QUrl::fromLocalFile(shown.path("page")));

    shown.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
    ASSERT_TRUE(answerSheet(PDFImageExportOptions{PDFImageExportFormat::jpeg, 144}));
    ASSERT_TRUE(waitUntil([&] { return !services->revealedFiles.isEmpty(); }, 10000));
    // The added extension is jpg, while the image reader names the same format jpeg.
    EXPECT_EQ(services->revealedFiles.first(), QList<QUrl>{QUrl::fromLocalFile(shown.path("page.jpg"))});
    EXPECT_EQ(QImageReader(shown.path("page.jpg")).format(), "jpeg");
}

TEST_F(DocumentModelPDFExport, EachFormatRecordsTheChosenResolution)
{
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(1));
    const PDFImageExportOptions cases[] = {{PDFImageExportFormat::png, 300}, {PDFImageExportFormat::jpeg, 144},
                                           {PDFImageExportFormat::jpeg, 300}};
    for (const PDFImageExportOptions& options : cases) {
        const bool jpeg = options.format == PDFImageExportFormat::jpeg;
        // Resolution and extension go into the name, as in page-300.png and page-144.jpg, so a
        // pass can't read back the file of an earlier one.
        const QString path = shown.path(QStringLiteral("page-%1.%2").arg(options.dpi).arg(jpeg ? "jpg" : "png"));
        services->savePanelAnswers.enqueue(QUrl::fromLocalFile(path));
        // The list keeps growing over the passes. Waiting for it to be non-empty would succeed at
        // once from the second pass on, so the wait compares with the count taken here.
        const qsizetype revealed = services->revealedFiles.size();
        shown.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
        ASSERT_TRUE(answerSheet(options));
        ASSERT_TRUE(waitUntil([&] { return services->revealedFiles.size() > revealed; }, 10000));
        const vips::VImage written = vips::VImage::new_from_file(path.toUtf8().constData());
        // libvips gives the resolution in pixels per millimetre, and 25.4 millimetres make an
        // inch. PNG stores whole pixels per metre, so 300 DPI comes back as 11811 per metre, or
        // 299.9994 DPI, which the tolerance allows for.
        EXPECT_NEAR(written.xres() * 25.4, options.dpi, 0.5) << path.toStdString();
        EXPECT_NEAR(written.yres() * 25.4, options.dpi, 0.5) << path.toStdString();
    }
}

TEST_F(DocumentModelPDFExport, AllPagesTwiceMakeTwoNumberedFolders)
{
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(3));
    const QUrl folder = QUrl::fromLocalFile(shown.folder.path());
    const QStringList pages = {"Report-第001页.png", "Report-第002页.png", "Report-第003页.png"};

    // Both runs get the same parent folder. The second finds Report-图片 taken and must number its
    // own folder instead of writing into the first.
    for (const QString& expected : {QStringLiteral("Report-图片"), QStringLiteral("Report-图片-2")}) {
        services->folderPanelAnswers.enqueue(folder);
        // Without this the second wait would be satisfied by the folder revealed in the first run.
        services->revealedFiles.clear();
        shown.model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
        ASSERT_TRUE(answerSheet(png144));
        ASSERT_TRUE(waitUntil([&] { return !services->revealedFiles.isEmpty(); }, 10000));
        // The new folder is revealed as a single item, not the pages inside it.
        EXPECT_EQ(services->revealedFiles.first(), QList<QUrl>{QUrl::fromLocalFile(shown.path(expected))});
        EXPECT_EQ(entries(shown.path(expected)), pages);
    }
    ASSERT_EQ(services->progressSheets.size(), 2);
    const auto& sheet = *services->progressSheets.first();
    EXPECT_EQ(sheet.request.text, QStringLiteral("正在导出第 1 页，共 3 页"));
    EXPECT_EQ(sheet.request.stopTitle, QStringLiteral("停止"));
    EXPECT_EQ(sheet.request.delayMilliseconds, 1000);
    EXPECT_FALSE(sheet.isOpen);
    // The page number inside the text is left open; its fixed beginning and the total of 3 are
    // what is checked.
    for (const QString& text : sheet.texts)
        EXPECT_TRUE(text.startsWith(QStringLiteral("正在导出第 ")) && text.endsWith(QStringLiteral(" 页，共 3 页"))) << text.toStdString();
    // The bar shows the pages written so far out of all of them.
    ASSERT_FALSE(sheet.progress.isEmpty());
    EXPECT_EQ(sheet.progress.first(), std::pair(0, 3));
    // The count must rise from one report to the next, but may skip: 0, 2, 3 would pass, while a
    // repeated 1 would not.
    for (qsizetype i = 1; i < sheet.progress.size(); ++i) {
        EXPECT_GT(sheet.progress[i].first, sheet.progress[i - 1].first);
        EXPECT_EQ(sheet.progress[i].second, 3);
    }
    ASSERT_EQ(services->folderPanels.size(), 2);
    EXPECT_EQ(services->folderPanels.first().title, QStringLiteral("选择导出文件夹"));
    EXPECT_EQ(services->folderPanels.first().prompt, QStringLiteral("导出"));
    EXPECT_FALSE(shown.model.errorMessage());
}

TEST_F(DocumentModelPDFExport, CancellingTheSheetOrThePanelWritesNothing)
{
    for (PDFImageExportScope scope : {PDFImageExportScope::currentPage, PDFImageExportScope::allPages}) {
        // Both scopes are cancelled at both stages, first on the sheet and then on the panel that
        // follows it.
        for (bool cancelSheet : {true, false}) {
            ScriptedDesktopServices::Installation services; // no answers: every panel is cancelled
            ShownPdfModel shown(makeNumberedPdf(2));
            shown.model.exportPDFPagesAsImages(scope);
            ASSERT_TRUE(answerSheet(cancelSheet ? std::nullopt : std::optional(png144)));
            processPendingEvents(); // the panel's answer
            // The scope decides which kind of panel opens, so the two lists are added up.
            // Cancelling the sheet must not lead to a panel at all.
            EXPECT_EQ(services->savePanels.size() + services->folderPanels.size(), cancelSheet ? 0 : 1);
            EXPECT_TRUE(services->progressSheets.isEmpty()) << "no export was started";
            EXPECT_EQ(entries(shown.folder.path()), QStringList{"Report.pdf"});
            EXPECT_TRUE(services->revealedFiles.isEmpty());
            EXPECT_FALSE(shown.model.errorMessage());
        }
    }
}

TEST_F(DocumentModelPDFExport, StoppingRemovesTheNewFolderAndReportsNothing)
{
    ScriptedDesktopServices::Installation services;
    // More pages than are rendered ahead, so the export is still going when the press arrives.
    services->stopProgressAtText = QStringLiteral("正在导出第 1 页，共 200 页");
    // The page count has to match the 200 in the text above, or that text would not appear and the
    // stop would not be pressed.
    ShownPdfModel shown(makeNumberedPdf(200));
    services->folderPanelAnswers.enqueue(QUrl::fromLocalFile(shown.folder.path()));
    shown.model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
    // 300 DPI means more than four times the pixels of 144 DPI for each page, which also helps
    // keep the export running until it is stopped.
    ASSERT_TRUE(answerSheet(PDFImageExportOptions{PDFImageExportFormat::png, 300}));
    // A stopped export reveals nothing and sets no error, so the closing of the progress sheet is
    // what can be waited for.
    ASSERT_TRUE(waitUntil([&] { return !services->progressSheets.isEmpty() && !services->progressSheets[0]->isOpen; },
                          20000));
    // The folder is removed before the sheet closes, and nothing is reported after that.
    EXPECT_EQ(entries(shown.folder.path()), QStringList{"Report.pdf"});
    EXPECT_TRUE(services->revealedFiles.isEmpty());
    EXPECT_FALSE(shown.model.errorMessage());
}

TEST_F(DocumentModelPDFExport, AFailedAllPagesExportLeavesNoFolder)
{
    ScriptedDesktopServices::Installation services;
    // Page 3 is 80 inches wide: 24,000 pixels at 300 DPI.
    ShownPdfModel shown(withPageSize(makeNumberedPdf(3), 2, 5760, 800));
    services->folderPanelAnswers.enqueue(QUrl::fromLocalFile(shown.folder.path()));

    shown.model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
    ASSERT_TRUE(answerSheet(PDFImageExportOptions{PDFImageExportFormat::png, 300}));
    ASSERT_TRUE(waitUntil([&] { return shown.model.errorMessage().has_value(); }, 20000));
    // At the 144 DPI that the message proposes, the same page would be 11,520 pixels wide.
    EXPECT_EQ(shown.model.errorMessage(), QStringLiteral("PDF 第 3 页在所选分辨率下过大，请改用 144 DPI"));
    EXPECT_EQ(entries(shown.folder.path()), QStringList{"Report.pdf"});
    EXPECT_TRUE(services->revealedFiles.isEmpty());
}

TEST_F(DocumentModelPDFExport, AnUnwritableFolderIsReported)
{
    ScriptedDesktopServices::Installation services;
    ShownPdfModel shown(makeNumberedPdf(1));
    // The parent folder missing doesn't exist, so no export folder can be created at this path.
    services->folderPanelAnswers.enqueue(QUrl::fromLocalFile(shown.path("missing/deeper")));

    shown.model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
    ASSERT_TRUE(answerSheet(png144));
    ASSERT_TRUE(waitUntil([&] { return shown.model.errorMessage().has_value(); }));
    // Some text must be present, but its wording is left open.
    EXPECT_FALSE(shown.model.errorMessage()->isEmpty());
    EXPECT_TRUE(services->revealedFiles.isEmpty());
}

TEST_F(DocumentModelPDFExport, WithoutAReadablePdfSelectedNothingIsAsked)
{
    ScriptedDesktopServices::Installation services;
    const QString invalid = QStringLiteral("无法读取要导出的 PDF");
    {
        DocumentModel model;
        // The error is checked right after the call, with no wait: the refusal comes before any
        // sheet is opened.
        model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
        EXPECT_EQ(model.errorMessage(), invalid);
    }
    {
        ShownPdfModel shown(makeNumberedPdf(1));
        // Opening the image moves the selection off the PDF, so the export is refused although the
        // view was set up with a readable one.
        shown.model.open({QUrl::fromLocalFile(shown.path("photo.png"))});
        shown.model.exportPDFPagesAsImages(PDFImageExportScope::currentPage);
        EXPECT_EQ(shown.model.errorMessage(), invalid);
    }
    {
        ShownPdfModel shown(QByteArray("not a pdf"), QStringLiteral("Broken.pdf"));
        shown.model.exportPDFPagesAsImages(PDFImageExportScope::allPages);
        EXPECT_EQ(shown.model.errorMessage(), invalid);
    }
    // A sheet whose opening was still queued would appear now, so its absence afterwards means
    // something.
    processPendingEvents();
    EXPECT_FALSE(openSheetVisible());
}
