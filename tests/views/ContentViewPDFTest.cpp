// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"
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

// A window fixture: a live ContentView over its own model, a temporary folder for the PDFs a test
// writes, and a spy that counts selectedFileShown from before the first file is opened. The tests
// change the model, wait for the view to catch up through the event loop, then compare the viewer
// column, the sidebar and the alerts or prompts recorded by ScriptedDesktopServices. Members are
// destroyed in reverse order, so the spy goes before the view it watches.
struct PdfWindow {
    DocumentModel* model = new DocumentModel;
    ContentView view{model};
    QTemporaryDir folder;
    QSignalSpy shown{&view, &ContentView::selectedFileShown};
    PdfWindow()
    {
        // The view needs the model in its constructor, so ownership is handed over afterwards. As
        // a child object the model is deleted by the view's QObject base, after ContentView's own
        // destructor has run; a delete here would free it twice.
        model->setParent(&view);
        view.resize(900, 600);
        view.show();
    }
    QUrl write(const QString& name, const QByteArray& bytes)
    {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed write marks the test failed, and the URL is still returned.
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
    // Compared with the viewer that exists now: a sidebar still holding a page view from before
    // the contact sheet would fail here.
    EXPECT_EQ(w.view.pdfThumbnails()->pdfView(), w.view.pdfViewer()->pdfView());

    const qsizetype shownAlone = w.shown.count();
    w.model->open({w.write("b.pdf", makeNumberedPdf(2))});
    ASSERT_TRUE(waitUntil([&] { return w.shown.count() > shownAlone; }));
    EXPECT_FALSE(w.view.pdfThumbnails()->isVisible());
    EXPECT_TRUE(w.view.documentList()->isVisible());

    // An image in the viewer column dismantles the PDF viewer.
    w.model->open({w.write("c.png", QByteArray())});
    EXPECT_TRUE(waitUntil([&] { return !w.view.pdfViewer(); }));
    // The model's pointer must be cleared along with the viewer, or it would point at a destroyed
    // page view.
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
    // One more turn of the event loop gives a second alert the chance to arrive before they are
    // counted.
    processPendingEvents();
    ASSERT_EQ(services->alerts.size(), 1);
    EXPECT_EQ(services->alerts[0].message, QStringLiteral("无法读取 PDF：broken.pdf"));
    EXPECT_FALSE(w.model->errorMessage());
    EXPECT_EQ(w.model->currentPDFPage(), 1);
}

TEST(ContentViewPDF, ACancelledPasswordIsAskedAgainWhenTheFileIsOpenedOrSelectedAgain)
{
    ScriptedDesktopServices::Installation services;
    PdfWindow w;
    // "secret" is the answer queued at the end of the test. Until then no answer is queued, so
    // each prompt counts as cancelled.
    const QUrl locked = w.write("locked.pdf", encryptedPdf(makeNumberedPdf(3), PdfEncryption::aes256, "secret", "owner"));
    const QUrl other = w.write("other.pdf", makeNumberedPdf(2));
    const QUrl picture = w.write("picture.png", QByteArray());
    w.model->open({locked});
    ASSERT_TRUE(waitUntil([&] { return services->textPrompts.size() == 1; }));
    expectQuietFor(30);
    // Cancelling is no failure: nothing to report, and the file stays in the window.
    EXPECT_TRUE(services->alerts.isEmpty());
    EXPECT_FALSE(w.model->errorMessage());
    EXPECT_EQ(w.model->openFiles().size(), 1);

    // Opened again while it is the selection.
    w.model->open({locked});
    ASSERT_TRUE(waitUntil([&] { return services->textPrompts.size() == 2; }));
    expectQuietFor(30);
    EXPECT_EQ(services->textPrompts.size(), 2) << "asked once for each time it is wanted";

    // Selected again after another PDF (the page view is reused) and after an image (it is made anew).
    w.model->open({other, picture});
    for (const QUrl& away : {other, picture}) {
        // Counted before moving away, so the whole trip there and back must add a prompt: with 2
        // asked so far, the first pass waits for 3 and the second for 4.
        const qsizetype asked = services->textPrompts.size();
        for (const OpenFile& file : w.model->openFiles())
            if (file.url == away)
                w.model->setSelectedID(file.id);
        expectQuietFor(30);
        // The locked file was opened first and nothing is removed, so it stays at index 0.
        w.model->setSelectedID(w.model->openFiles()[0].id);
        ASSERT_TRUE(waitUntil([&] { return services->textPrompts.size() == asked + 1; })) << away.fileName().toStdString();
    }

    // The answer has to be waiting before the file is opened again. Three pages then show that the
    // locked document was loaded, as other.pdf has two.
    services->textAnswers.enqueue(QStringLiteral("secret"));
    w.model->open({locked});
    ASSERT_TRUE(waitUntil([&] { return w.view.pdfViewer() && w.view.pdfViewer()->pdfView()->document(); }));
    EXPECT_EQ(w.view.pdfViewer()->pdfView()->document()->pageCount(), 3);
    EXPECT_FALSE(w.model->errorMessage());
}
