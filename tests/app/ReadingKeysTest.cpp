// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuilletCommands.h"
#include "model/DocumentModel.h"
#include "pdf/PdfDocument.h"
#include "viewers/pdf/PdfThumbnailStrip.h"
#include "viewers/pdf/PdfView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/SelectedFileShown.h"
#include "support/ImageFixtures.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"
#include "support/WindowCleanup.h"
#include "windows/DocumentWindowCoordinator.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Keys are sent to the widget that really has the focus, so a wrong focus after opening, switching
// files or clicking a thumbnail shows up as a wrong page or file in the model. Most tests start
// from openWindow(), which clicks nothing.
class ReadingKeysTest : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;
    QuilletCommands commands{nullptr};
    DocumentWindowCoordinator& coordinator = DocumentWindowCoordinator::shared();

    QUrl pdf(const QString& name, int pages)
    {
        const QString path = folder.filePath(name);
        // Recorded without stopping, as an ASSERT is not possible in a function that returns a
        // value.
        EXPECT_TRUE(writeFile(path, makeNumberedPdf(pages)));
        return QUrl::fromLocalFile(path);
    }
    // A window that has just shown its first file, nothing clicked in it.
    DocumentModel* openWindow(const QList<QUrl>& files)
    {
        auto* model = new DocumentModel;
        model->open(files);
        ViewerWindow* window = coordinator.createAppKitWindow(model, false);
        window->resize(900, 700);
        window->activateWindow();
        // Waits for a page view that has left automatic scaling, so the first file has to be a
        // PDF. A test that starts with an image has to build its window itself.
        EXPECT_TRUE(waitUntil([&] {
            return QApplication::activeWindow() == window && coordinator.commandDocument() == model
                && window->findChild<PdfView*>() && !window->findChild<PdfView*>()->autoScales();
        }));
        return model;
    }
    // As the window system delivers a key: to the focused widget of the active window.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key(key), modifiers);
        processPendingEvents();
    }
};

} // namespace

TEST_F(ReadingKeysTest, EachReadingKeyMovesToItsPageAsSoonAsThePdfIsShown)
{
    struct Key {
        int key;
        // The default lets a plain key be written as one value in the table below.
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case {
        const char* name;
        QList<Key> keys;
        int expectedPage;
    };
    // Keys that go backwards need pages before them, so those cases first jump to page 12. Page up
    // from there gives 11.
    const Key end { Qt::Key_End };
    const QList<Case> cases {
        { "page down", { { Qt::Key_PageDown } }, 2 },
        { "space", { { Qt::Key_Space } }, 2 },
        { "twice page down", { { Qt::Key_PageDown }, { Qt::Key_PageDown } }, 3 },
        { "end", { end }, 12 },
        { "control end", { { Qt::Key_End, Qt::ControlModifier } }, 12 },
        { "page up from the end", { end, { Qt::Key_PageUp } }, 11 },
        { "shift space from the end", { end, { Qt::Key_Space, Qt::ShiftModifier } }, 11 },
        { "home from the end", { end, { Qt::Key_Home } }, 1 },
        { "control home from the end", { end, { Qt::Key_Home, Qt::ControlModifier } }, 1 },
    };
    // One file serves all cases, but each opens a new window, so each starts at page 1 with a view
    // that has just been shown.
    const QUrl file = pdf(QStringLiteral("Twelve.pdf"), 12);
    for (const Case& c : cases) {
        DocumentModel* model = openWindow({ file });
        // The point of the test: the page view has the focus although nothing was clicked.
        ASSERT_TRUE(qobject_cast<PdfView*>(QApplication::focusWidget())) << c.name;
        for (const Key& key : c.keys)
            press(key.key, key.modifiers);
        EXPECT_EQ(model->currentPDFPage(), c.expectedPage) << c.name;
        // Closed here so that the next case does not start beside this window. TearDown covers the
        // case where an ASSERT leaves the loop early.
        closeAllWindows();
    }
}

TEST_F(ReadingKeysTest, UpAndDownStillChangeTheFileFromThePageView)
{
    const QUrl first = pdf(QStringLiteral("First.pdf"), 3);
    const QUrl second = pdf(QStringLiteral("Second.pdf"), 3);
    DocumentModel* model = openWindow({ first, second });
    ASSERT_TRUE(qobject_cast<PdfView*>(QApplication::focusWidget()));

    // In the page view Down selects the next file and does not move within the pages.
    press(Qt::Key_Down);
    ASSERT_TRUE(model->selectedFile());
    EXPECT_EQ(model->selectedFile()->url, second);
    // The next file's view has the keys as well.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<PdfView*>(QApplication::focusWidget()) != nullptr; }));
    // Page 3 shows that the key reached a view that is showing the second file, beyond the focus
    // merely being on some page view.
    press(Qt::Key_End);
    EXPECT_EQ(model->currentPDFPage(), 3);

    // Sent from the last page, Up still goes to the previous file and not to the previous page.
    press(Qt::Key_Up);
    EXPECT_EQ(model->selectedFile()->url, first);
}

TEST_F(ReadingKeysTest, TheNextPdfStartsAtItsFirstPageAfterTheLastOneWasZoomedOutAndRead)
{
    const QUrl five = pdf(QStringLiteral("Five.pdf"), 5);
    const QUrl three = pdf(QStringLiteral("Three.pdf"), 3);
    DocumentModel* model = openWindow({ five, three });
    // Until the second page stands in the middle of the view.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Minus, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ControlModifier);
    // Makes sure the view is far from the top before the switch. Otherwise the checks at the end
    // would pass without anything having been reset.
    ASSERT_EQ(model->currentPDFPage(), 5);

    press(Qt::Key_Down);
    ASSERT_EQ(model->selectedFile()->url, three);
    // Taken from the focus after the switch, so the checks concern the view that now has the keys.
    auto* view = qobject_cast<PdfView*>(QApplication::focusWidget());
    ASSERT_TRUE(view);
    // The files differ in length, so a count of 3 cannot come from the old document.
    ASSERT_TRUE(waitUntil([&] { return view->document()->pageCount() == 3 && !view->autoScales(); }));
    expectQuietFor(20);
    // The model counts pages from 1 and the view from 0. The scroll position is checked as well,
    // because the first page can be the current one without the view standing at its very top.
    EXPECT_EQ(model->currentPDFPage(), 1);
    EXPECT_EQ(view->currentPageIndex(), 0);
    EXPECT_EQ(view->visibleRect().top(), 0);
}

TEST_F(ReadingKeysTest, AfterAThumbnailClickThePagesHaveTheKeysAndTheStripOnlyByTab)
{
    DocumentModel* model = openWindow({ pdf(QStringLiteral("Twelve.pdf"), 12) });
    model->setShowSidebar(true);
    auto* strip = QApplication::activeWindow()->findChild<PdfThumbnailStrip*>();
    ASSERT_TRUE(strip);
    // The strip's page view is used right below, so the wait also covers it being set.
    ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && strip->pdfView(); }));
    auto* view = strip->pdfView();

    // The scroll offset is taken off because the click needs viewport coordinates. With a cell
    // centre at 500 and the strip scrolled by 120, the click goes to 380. Cell 2 belongs to page
    // 3.
    const QPoint third = strip->cellRect(2).center() - QPoint(0, strip->verticalScrollBar()->value());
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, Qt::NoModifier, third);
    EXPECT_EQ(model->currentPDFPage(), 3);
    EXPECT_EQ(QApplication::focusWidget(), view);
    press(Qt::Key_End);
    EXPECT_EQ(model->currentPDFPage(), 12);
    press(Qt::Key_PageUp);
    EXPECT_EQ(model->currentPDFPage(), 11);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(model->currentPDFPage(), 1);

    // Reached by Tab, the strip steps through the pages with Up and Down.
    strip->setFocus(Qt::TabFocusReason);
    // Without the focus on the strip, the arrow keys below would go to the page view, where they
    // change the file.
    ASSERT_EQ(QApplication::focusWidget(), strip);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // Two steps down from page 1 give 3, and the step up then gives 2.
    EXPECT_EQ(model->currentPDFPage(), 3);
    press(Qt::Key_Up);
    EXPECT_EQ(model->currentPDFPage(), 2);
}

TEST_F(ReadingKeysTest, SpaceAndPageKeysGoThroughTheImagesAndPageThePdfs)
{
    const auto image = [&](const QString& name) {
        return fixtures::url(fixtures::save(fixtures::quadrants(120, 80), folder, name));
    };
    // The order matters: the expected values below are positions in this list, with the images at
    // 0 and 1 and the PDF at 2.
    const QList<QUrl> files{image("a.png"), image("b.png"), pdf(QStringLiteral("Three.pdf"), 3)};
    // openWindow() would wait for a page view, but the first file here is an image. The wait below
    // asks for the selected file to be shown instead.
    auto* model = new DocumentModel;
    model->open(files);
    ViewerWindow* window = coordinator.createAppKitWindow(model, false);
    window->resize(900, 700);
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window && selectedFileIsShown(*model); }));
    const auto selected = [&] { return files.indexOf(model->selectedFile()->url); };

    // The selection runs 0, 1, 0, 1, 0, 0, 1, 2. The second Page Up in a row finds no earlier file
    // and stays at 0 instead of wrapping round to the PDF.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } steps[] = {
        {Qt::Key_Space, Qt::NoModifier, 1},      {Qt::Key_Space, Qt::ShiftModifier, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 1},   {Qt::Key_PageUp, Qt::NoModifier, 0},
        {Qt::Key_PageUp, Qt::NoModifier, 0},     {Qt::Key_Space, Qt::NoModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 2},
    };
    for (const auto& step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(selected(), step.expected) << QKeySequence(step.key | step.modifiers).toString().toStdString();
        // The next key may be sent only once this file is shown, or it could reach the view of the
        // previous one.
        ASSERT_TRUE(waitUntil([&] { return selectedFileIsShown(*model); }));
    }
    // On the PDF they page, and the file stays.
    ASSERT_TRUE(waitUntil([] { return qobject_cast<PdfView*>(QApplication::focusWidget()) != nullptr; }));
    press(Qt::Key_Space);
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(model->currentPDFPage(), 2);
}
