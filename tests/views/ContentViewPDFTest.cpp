#include "model/DocumentModel.h"
#include "viewers/pdf/PDFThumbnailSidebar.h"
#include "viewers/pdf/PDFViewerView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/QtPrinting.h"
#include "views/ContentView.h"
#include "views/DocumentListView.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

struct PdfWindow {
    DocumentModel* model = new DocumentModel;
    ContentView view{model};
    QTemporaryDir folder;
    QSignalSpy shown{&view, &ContentView::selectedFileShown};
    PdfWindow()
    {
        model->setParent(&view);
        view.resize(900, 600);
        view.show();
    }
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
        EXPECT_TRUE(writeFile(url.toLocalFile(), bytes));
        return url;
    }
};

} // namespace

TEST(ContentViewPDF, ALonePdfShowsItsPagesInTheSidebarAndTwoFilesShowTheList)
{
    ScriptedDesktopServices::Installation services;
    PdfWindow w;
    const QUrl first = w.write("a.pdf", makeNumberedPdf(3));
    w.model->open({first});
    w.model->setShowSidebar(true);
    ASSERT_TRUE(waitUntil([&] { return w.shown.count() == 1; }));
    ASSERT_TRUE(w.view.pdfViewer());
    EXPECT_EQ(w.model->pdfPageView(), w.view.pdfViewer()->pdfView());
    EXPECT_TRUE(w.view.pdfThumbnails()->isVisible());
    EXPECT_EQ(w.view.pdfThumbnails()->pdfView(), w.view.pdfViewer()->pdfView());
    EXPECT_FALSE(w.view.documentList()->isVisible());

    // The contact sheet shows no pages, so the sidebar lists the file rather than standing empty.
    w.model->showContactSheet();
    ASSERT_TRUE(waitUntil([&] { return w.view.documentList()->isVisible(); }));
    EXPECT_FALSE(w.view.pdfThumbnails()->isVisible());
    // The contact sheet announces itself on every refresh (a thumbnail coming in is one), so
    // count from here.
    const qsizetype shownInSheet = w.shown.count();
    w.model->setViewerMode(ViewerMode::single);
    ASSERT_TRUE(waitUntil([&] { return w.shown.count() > shownInSheet; }));
    ASSERT_TRUE(w.view.pdfViewer());
    EXPECT_TRUE(w.view.pdfThumbnails()->isVisible());
    EXPECT_EQ(w.view.pdfThumbnails()->pdfView(), w.view.pdfViewer()->pdfView());

    const qsizetype shownAlone = w.shown.count();
    w.model->open({w.write("b.pdf", makeNumberedPdf(2))});
    ASSERT_TRUE(waitUntil([&] { return w.shown.count() > shownAlone; }));
    EXPECT_FALSE(w.view.pdfThumbnails()->isVisible());
    EXPECT_TRUE(w.view.documentList()->isVisible());

    // An image in the viewer column dismantles the PDF viewer.
    w.model->open({w.write("c.png", QByteArray())});
    EXPECT_TRUE(waitUntil([&] { return !w.view.pdfViewer(); }));
    EXPECT_EQ(w.model->pdfPageView(), nullptr);
}

TEST(ContentViewPDF, AnUnreadablePdfIsReportedOnceAndTheWindowStillShown)
{
    ScriptedDesktopServices::Installation services;
    PdfWindow w;
    w.model->open({w.write("broken.pdf", QByteArray("garbage"))});
    ASSERT_TRUE(waitUntil([&] { return w.shown.count() == 1; }));
    // Reported and answered; the refresh after the answer asks nothing more.
    ASSERT_TRUE(waitUntil([&] { return !services->alerts.isEmpty() && !w.model->errorMessage(); }));
    processPendingEvents();
    ASSERT_EQ(services->alerts.size(), 1);
    EXPECT_EQ(services->alerts[0].message, QStringLiteral("无法读取 PDF：broken.pdf"));
    EXPECT_FALSE(w.model->errorMessage());
    EXPECT_EQ(w.model->currentPDFPage(), 1);
}
