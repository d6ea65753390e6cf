// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PDFViewerView.h"
#include "model/DocumentModel.h"
#include "viewers/pdf/PDFThumbnailSidebar.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/QtPrinting.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace quillet;
using namespace quillet::test;

namespace {

// A model with PDFs written into a temporary folder, and a window to host the viewer in.
struct PdfWindow {
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    PdfWindow()
    {
        window.resize(600, 800);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Writes the bytes into the temporary folder, opens the file in the model and returns the URL
    // that the tests later use to name it. The file must exist before open is called, hence the
    // order.
    QUrl add(const QString& name, const QByteArray& bytes)
    {
        const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
        EXPECT_TRUE(writeFile(url.toLocalFile(), bytes));
        model.open({url});
        return url;
    }

    // A viewer filling the window, and how many load attempts it has finished so far.
    void show(const QUrl& url)
    {
        // Assigning over an existing viewer would build the new one before destroying the old, so
        // tests that return to a file reset the viewer first to have its place saved in time.
        viewer = std::make_unique<PDFViewerView>(&model, url, &window);
        viewer->resize(window.size());
        viewer->show();
        // A fresh spy starts from zero for each viewer, so the first load after another show is
        // again waitForLoads(1). It is attached after show(), so the tests rely on the attempt
        // finishing later, from the event loop.
        loads = std::make_unique<QSignalSpy>(viewer.get(), &PDFViewerView::loadAttemptFinished);
    }
    bool waitForLoads(int count) const
    {
        // Passes on at least this many attempts. Tests that need an exact number let the event
        // loop run quietly afterwards and then compare the count.
        return waitUntil([&] { return loads->count() >= count; });
    }
    PdfView& view() const { return *viewer->pdfView(); }

    // Members are destroyed in reverse order, and that matters here: the viewer goes before the
    // window that is its parent, which avoids a double delete, and before the model it saves its
    // place into. The folder goes last.
    QTemporaryDir folder;
    DocumentModel model;
    QWidget window;
    std::unique_ptr<PDFViewerView> viewer;
    std::unique_ptr<QSignalSpy> loads;
};

// A page view with its own zoom limits, recording the scales it is asked for.
class LimitedPdfView : public PdfView {
public:
    LimitedPdfView(double minimum, double maximum)
        : minimum(minimum)
        , maximum(maximum)
    {
        resize(500, 700);
    }
    double minScaleFactor() const override { return minimum; }
    double maxScaleFactor() const override { return maximum; }
    void setScaleFactor(double scale) override
    {
        // Recorded before the base class acts, so the list holds the scale as the caller passed
        // it, whatever the base makes of it.
        asked.append(scale);
        PdfView::setScaleFactor(scale);
    }
    double minimum;
    double maximum;
    QList<double> asked;
};

} // namespace

TEST(PDFViewerView, FirstShowingIsFittedAtPageOne)
{
    PdfWindow w;
    const QUrl url = w.add("a.pdf", makeNumberedPdf(8));
    w.show(url);
    EXPECT_EQ(w.model.pdfPageView(), w.viewer->pdfView());
    ASSERT_TRUE(w.waitForLoads(1));

    // The fit is a fixed scale set once: automatic scaling is off, yet the factor equals the one
    // that fits the page.
    EXPECT_FALSE(w.view().autoScales());
    EXPECT_DOUBLE_EQ(w.view().scaleFactor(), w.view().scaleFactorForSizeToFit());
    EXPECT_EQ(w.view().currentPageIndex(), 0);
    EXPECT_EQ(w.model.currentPDFPage(), 1);
    // Leaves time for a stray second attempt to show up before the count is compared with exactly
    // one.
    expectQuietFor(20);
    EXPECT_EQ(w.loads->count(), 1);
}

TEST(PDFViewerView, APdfShownForTheFirstTimeStartsAtTheTopOfPageOneWhateverTheViewShowedBefore)
{
    ScriptedDesktopServices::Installation services;
    // One answer is enough, since locked.pdf is the only encrypted file of the three.
    services->textAnswers.enqueue(QStringLiteral("secret"));
    PdfWindow w;
    const QUrl five = w.add("five.pdf", makeNumberedPdf(5));
    const QUrl three = w.add("three.pdf", makeNumberedPdf(3));
    const QUrl locked = w.add("locked.pdf", encryptedPdf(makeNumberedPdf(4), PdfEncryption::aes256, "secret", "owner"));
    w.show(five);
    ASSERT_TRUE(w.waitForLoads(1));
    // Zoomed out until the second page stands in the middle of the view, and at the end of
    // the document: the view is reused for the next file with that scale still set.
    for (const QUrl& next : {three, locked}) {
        for (int i = 0; i < 5; ++i)
            w.view().zoomOut();
        w.view().goToPage(w.view().document()->pageCount() - 1);
        // Taken before update so that the wait below needs an attempt finished for the next file.
        // Without it, the attempts already counted would satisfy the condition at once.
        const qsizetype loads = w.loads->count();
        w.viewer->update(next);
        // A document and a finished attempt are not enough: the wait also holds until automatic
        // scaling is off, the state in which the fitted scale is checked below.
        ASSERT_TRUE(waitUntil([&] { return w.view().document() && w.loads->count() > loads && !w.view().autoScales(); }))
            << next.fileName().toStdString();
        expectQuietFor(20);
        EXPECT_EQ(w.view().currentPageIndex(), 0) << next.fileName().toStdString();
        EXPECT_EQ(w.view().verticalScrollBar()->value(), 0) << next.fileName().toStdString();
        EXPECT_DOUBLE_EQ(w.view().scaleFactor(), w.view().scaleFactorForSizeToFit()) << next.fileName().toStdString();
        EXPECT_EQ(w.model.currentPDFPage(), 1) << next.fileName().toStdString();
    }
    EXPECT_EQ(services->textPrompts.size(), 1);
}

TEST(PDFViewerView, PageAndZoomReturnAfterVisitingAnotherPdf)
{
    PdfWindow w;
    const QUrl first = w.add("first.pdf", makeNumberedPdf(10));
    const QUrl second = w.add("second.pdf", makeNumberedPdf(3));
    w.show(first);
    ASSERT_TRUE(w.waitForLoads(1));

    // A scale and a page that differ from the fitted first page, so a restored place cannot be
    // mistaken for a fresh start. View indexes count from zero and the model's pages from one, so
    // index 4 is page 5.
    w.view().setScaleFactor(1.3);
    w.view().goToPage(4);
    EXPECT_EQ(w.model.currentPDFPage(), 5);
    const QPointF centre = w.view().visibleCentreInPageSpace().point;

    // Updating with another file saves this one's place before loading that one.
    w.viewer->update(second);
    // Read before the second load is awaited: the model's page goes back to 1 during update
    // itself, not when the new document arrives.
    EXPECT_EQ(w.model.currentPDFPage(), 1);
    ASSERT_TRUE(w.waitForLoads(2));
    EXPECT_EQ(w.view().document()->pageCount(), 3);

    w.viewer->update(first);
    ASSERT_TRUE(w.waitForLoads(3));
    EXPECT_EQ(w.view().currentPageIndex(), 4);
    EXPECT_DOUBLE_EQ(w.view().scaleFactor(), 1.3);
    // Within the half of a scroll bar that appears with the zoom.
    EXPECT_NEAR(w.view().visibleCentreInPageSpace().point.x(), centre.x(), 10);
    EXPECT_NEAR(w.view().visibleCentreInPageSpace().point.y(), centre.y(), 10);
    EXPECT_EQ(w.model.currentPDFPage(), 5);

    // Dismantling saves as well: a new viewer comes back to where this one was left.
    w.view().goToPage(7);
    // Destroying the viewer stores index 7 and also takes its page view out of the model, which
    // the next check confirms.
    w.viewer.reset();
    EXPECT_EQ(w.model.pdfPageView(), nullptr);
    w.show(first);
    ASSERT_TRUE(w.waitForLoads(1));
    EXPECT_EQ(w.view().currentPageIndex(), 7);
    EXPECT_EQ(w.model.currentPDFPage(), 8);
}

TEST(PDFViewerView, ScrollingKeepsTheCurrentPageInStep)
{
    PdfWindow w;
    const QUrl url = w.add("a.pdf", makeNumberedPdf(6));
    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));

    PdfView& view = w.view();
    QScrollBar* bar = view.verticalScrollBar();
    // Goes forward and then back, so the page has to follow scrolling in both directions.
    for (int page : {3, 5, 1}) {
        // Puts the middle of the page in the middle of the viewport. With a page centre at 2000
        // and a viewport 800 high, the bar is set to 1600.
        bar->setValue(int(view.pageRect(page).center().y() - view.viewport()->height() / 2.0));
        EXPECT_EQ(w.model.currentPDFPage(), page + 1);
    }
}

TEST(PDFViewerView, AnOutdatedRestoreIsDropped)
{
    PdfWindow w;
    const QUrl first = w.add("first.pdf", makeNumberedPdf(10));
    const QUrl second = w.add("second.pdf", makeNumberedPdf(10));
    w.show(first);
    ASSERT_TRUE(w.waitForLoads(1));
    w.view().goToPage(6);
    w.viewer->update(second);
    ASSERT_TRUE(w.waitForLoads(2));
    // The two files are left at different indexes, 6 and 2, so the final page shows whose place
    // was restored.
    w.view().goToPage(2);

    // Back to the first and on to the second before the first's place is restored.
    w.viewer->update(first);
    // No event loop runs between the two updates, so the first file's load cannot finish in
    // between. Two attempts are already counted, and the pair adds one, giving 3 rather than 4.
    w.viewer->update(second);
    ASSERT_TRUE(w.waitForLoads(3));
    expectQuietFor(20);
    EXPECT_EQ(w.loads->count(), 3);
    EXPECT_EQ(w.view().currentPageIndex(), 2);
    EXPECT_EQ(w.model.currentPDFPage(), 3);
}

TEST(PDFViewerView, UnreadablePdfReportsOnceAndIsRetriedWhenSelectedAgain)
{
    PdfWindow w;
    const QUrl url = w.add("broken.pdf", QByteArray("%PDF-1.7 not really"));
    // A page left over from earlier, to show that a failed load still puts the model back to page
    // 1.
    w.model.setCurrentPDFPage(4);
    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));
    EXPECT_EQ(w.model.errorMessage(), QStringLiteral("无法读取 PDF：broken.pdf"));
    EXPECT_EQ(w.model.currentPDFPage(), 1);
    EXPECT_FALSE(w.view().document());

    // Dismissing the alert refreshes the content; that must not raise the same error again.
    w.model.setErrorMessage(std::nullopt);
    w.viewer->update(url);
    expectQuietFor(20);
    EXPECT_FALSE(w.model.errorMessage());
    EXPECT_EQ(w.loads->count(), 1);

    // The same path now holds a readable PDF. A new viewer tries the file again, whereas updating
    // the old one with an unchanged URL did not.
    ASSERT_TRUE(writeFile(url.toLocalFile(), makeNumberedPdf(2)));
    w.viewer.reset();
    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));
    ASSERT_TRUE(w.view().document());
    EXPECT_EQ(w.view().document()->pageCount(), 2);
    EXPECT_FALSE(w.model.errorMessage());
}

TEST(PDFViewerView, ALockedPdfAsksForItsPasswordAgainAfterAWrongOneAndOpens)
{
    ScriptedDesktopServices::Installation services;
    // Answers are used in the order queued, so the first prompt gets the wrong password and the
    // second the right one.
    services->textAnswers.enqueue(QStringLiteral("wrong"));
    services->textAnswers.enqueue(QStringLiteral("secret"));
    PdfWindow w;
    const QUrl url = w.add("locked.pdf", encryptedPdf(makeNumberedPdf(3), PdfEncryption::aes256, "secret", "owner"));
    w.show(url);
    ASSERT_TRUE(waitUntil([&] { return w.view().document() != nullptr; }));

    // Asserted because both prompts are indexed below.
    ASSERT_EQ(services->textPrompts.size(), 2);
    const TextPromptRequest& first = services->textPrompts[0];
    EXPECT_EQ(first.title, QStringLiteral("「locked.pdf」受密码保护"));
    EXPECT_EQ(first.message, QStringLiteral("请输入密码以打开此 PDF。"));
    EXPECT_EQ(first.confirmTitle, QStringLiteral("打开"));
    EXPECT_EQ(first.cancelTitle, QStringLiteral("取消"));
    EXPECT_TRUE(first.hidesText);
    EXPECT_EQ(services->textPrompts[1].message, QStringLiteral("密码不正确，请重试。"));
    EXPECT_EQ(w.view().document()->pageCount(), 3);
    EXPECT_EQ(w.model.openFiles()[0].pageCount, 3);
    EXPECT_FALSE(w.model.errorMessage());

    // Once given, the password serves the window's other uses of the file without asking.
    w.model.attachPdfPageView(&w.view());
    EXPECT_EQ(w.model.search(QStringLiteral("Page 3")).total, 1);
    w.viewer.reset();
    w.show(url);
    ASSERT_TRUE(waitUntil([&] { return w.view().document() != nullptr; }));
    // Still two after a new viewer opened the file: the accepted password is kept beyond the
    // viewer that asked for it.
    EXPECT_EQ(services->textPrompts.size(), 2);
}

TEST(PDFViewerView, CancellingThePasswordShowsNothingYetStillFinishesTheLoad)
{
    // No answer is queued, and the test relies on that counting as a cancelled prompt.
    ScriptedDesktopServices::Installation services;
    PdfWindow w;
    const QUrl url = w.add("locked.pdf", encryptedPdf(makeNumberedPdf(2), PdfEncryption::rc4, "secret", "owner"));
    w.show(url);
    // Announced, so a window made hidden for the file is revealed all the same.
    ASSERT_TRUE(w.waitForLoads(1));
    expectQuietFor(20);
    // Cancelling ends the matter: one prompt, no second try and no error message. The file stays
    // open in the model and still needs its password.
    EXPECT_EQ(services->textPrompts.size(), 1);
    EXPECT_FALSE(w.model.errorMessage());
    EXPECT_FALSE(w.view().document());
    EXPECT_TRUE(w.model.needsPDFPassword(url));
    EXPECT_EQ(w.model.openFiles().size(), 1);
}

TEST(PDFViewerView, RestoringAStateWhosePageIsGoneFits)
{
    PdfWindow w;
    const QUrl url = w.add("shrunk.pdf", makeNumberedPdf(3));
    // The place was recorded while the file had ten pages.
    LimitedPdfView longer(0.1, 8);
    longer.show();
    longer.setDocument(PdfDocument::fromData(makeNumberedPdf(10)));
    // Index 8 exists among ten pages but not in the three-page file stored under this URL, whose
    // last index is 2.
    longer.goToPage(8);
    w.model.savePDFViewState(url, longer);

    LimitedPdfView shorter(0.1, 8);
    shorter.setDocument(w.model.pdfDocument(url));
    // The refusal is reported by the return value. The viewer shown next meets the same saved
    // state and falls back to the fitted first page.
    EXPECT_FALSE(w.model.restorePDFViewState(url, shorter));

    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));
    EXPECT_EQ(w.view().currentPageIndex(), 0);
    EXPECT_DOUBLE_EQ(w.view().scaleFactor(), w.view().scaleFactorForSizeToFit());
    EXPECT_EQ(w.model.currentPDFPage(), 1);
}

TEST(PDFViewerView, RestoredScaleIsClampedIntoTheViewsLimits)
{
    PdfWindow w;
    const QUrl url = w.add("a.pdf", makeNumberedPdf(4));
    const std::shared_ptr<PdfDocument> document = w.model.pdfDocument(url);
    struct Case {
        double recorded;
        double restored;
    };
    // The view restored into allows 0.5 to 2, so 35 comes down to 2, 0.01 goes up to 0.5, and 1.5
    // is inside the range and stays.
    for (const Case c : {Case{35, 2}, Case{0.01, 0.5}, Case{1.5, 1.5}}) {
        // Limits wide enough for all three recorded scales, so any clamping seen later belongs to
        // the restore and not to the recording.
        LimitedPdfView wide(0.001, 100);
        wide.show();
        wide.setDocument(document);
        wide.setScaleFactor(c.recorded);
        wide.goToPage(2);
        w.model.savePDFViewState(url, wide);

        LimitedPdfView narrow(0.5, 2);
        narrow.show();
        narrow.setDocument(document);
        ASSERT_TRUE(w.model.restorePDFViewState(url, narrow));
        // Comparing the whole list also proves that the restore sets the scale exactly once, with
        // the value already clamped.
        EXPECT_EQ(narrow.asked, QList<double>{c.restored}) << c.recorded;
        EXPECT_FALSE(narrow.autoScales());
        EXPECT_EQ(narrow.currentPageIndex(), 2);
        EXPECT_EQ(w.model.currentPDFPage(), 3);
    }
}

TEST(PDFViewerView, ClosedFileKeepsNoPlace)
{
    PdfWindow w;
    const QUrl url = w.add("a.pdf", makeNumberedPdf(4));
    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));
    w.view().goToPage(3);
    // The file is closed while its viewer still exists. Dismantling a viewer saves its place, so
    // this order checks that such a late save leaves nothing behind for a closed file.
    w.model.closeSelected();
    w.viewer.reset();

    w.model.open({url});
    w.show(url);
    ASSERT_TRUE(w.waitForLoads(1));
    // Index 3 would mean the old place had survived the closing and reopening of the same URL.
    EXPECT_EQ(w.view().currentPageIndex(), 0);
}

TEST(PDFThumbnailSidebar, FollowsThePageViewItIsGiven)
{
    // Declared before the sidebar, so both views outlive it.
    PdfView first;
    PdfView second;
    PDFThumbnailSidebar sidebar;
    EXPECT_EQ(sidebar.pdfView(), nullptr);

    sidebar.update(&first);
    EXPECT_EQ(sidebar.pdfView(), &first);
    sidebar.update(&second);
    EXPECT_EQ(sidebar.pdfView(), &second);
    // Null is a valid argument and detaches the sidebar from the view it followed.
    sidebar.update(nullptr);
    EXPECT_EQ(sidebar.pdfView(), nullptr);
}
