// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/ImageCanvas.h"
#include "model/DocumentModel.h"
#include "panels/MarkupStripButton.h"
#include "panels/MarkupToolbarView.h"
#include "pdf/PdfPageView.h"
#include "viewers/pdf/PDFThumbnailSidebar.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/SelectedFileShown.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"
#include "support/QtPrinting.h"
#include "support/WindowCleanup.h"
#include "views/ContentView.h"
#include "windows/DocumentWindowCoordinator.h"
#include "windows/NativeToolbarController.h"
#include "windows/NativeToolbarRegistry.h"
#include "windows/SegmentedControl.h"
#include "windows/ViewerWindow.h"
#include "windows/ViewerWindowRoot.h"
#include "windows/WindowSizing.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Exercises the toolbar of a viewer window: which controls are shown and enabled, how items give
// way in a narrow window, the markup row, the menus and popover, and the PDF search. The fixture
// writes real images and PDFs to a temporary folder, opens them in a window made by the
// coordinator, and returns once the toolbar is registered and the selected file is on screen.
// Tests then click widgets, send keys or change the model, and compare the controls with the
// model's state. Changes in the model reach the toolbar through the event loop, so pending events
// are run before most reads that follow one.
class NativeToolbarControllerTest : public ::testing::Test {
protected:
    // Runs while the folder and the scripted services still exist, since the fixture's members are
    // destroyed after it.
    void TearDown() override { closeAllWindows(); }

    ScriptedDesktopServices::Installation services;
    QTemporaryDir folder;

    // The extension in the name chooses the file format. The size matters where a test reads the
    // pixel size or the fitted scale.
    QUrl image(const QString& name, int width = 120, int height = 80)
    {
        return fixtures::url(fixtures::save(fixtures::quadrants(width, height), folder, name));
    }
    // Three pages unless the test passes its own bytes, which the search tests do to place known
    // words on known pages.
    QUrl pdf(const QString& name, const QByteArray& bytes = makeNumberedPdf(3))
    {
        const QString path = folder.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return QUrl::fromLocalFile(path);
    }

    // A shown window with the files, its toolbar made and its first file on screen.
    ViewerWindow* window(const QList<QUrl>& files)
    {
        auto* model = new DocumentModel;
        model->open(files);
        ViewerWindow* made = DocumentWindowCoordinator::shared().createAppKitWindow(model, false);
        // Wide enough for every toolbar item.
        made->resize(1400, 700);
        // The controller is registered some time after the window is made, and the other fixture
        // helpers rely on it being there.
        EXPECT_TRUE(waitUntil([&] { return toolbar(made) != nullptr; }));
        // The selected file is on screen, loaded.
        EXPECT_TRUE(waitUntil([&] { return test::selectedFileIsShown(*model); }));
        processPendingEvents();
        return made;
    }
    static NativeToolbarController* toolbar(ViewerWindow* window)
    {
        return NativeToolbarRegistry::shared().controller(window);
    }
    static DocumentModel* model(ViewerWindow* window)
    {
        return DocumentWindowCoordinator::shared().modelFor(window);
    }
    // Null when nothing has popped up, and also when the open popup is not a menu.
    static QMenu* openPopupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static QStringList titles(const QMenu* menu)
    {
        QStringList result;
        // Separators are left out, so expected lists name the entries alone.
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                result << action->text();
        return result;
    }
    // Compares the whole text and returns the first match, or null if there is none.
    static QAction* entry(const QMenu* menu, const QString& title)
    {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    static void click(SegmentedControl* control, int segment)
    {
        // Does not run pending events. Tests do so themselves where a result depends on them, and
        // can otherwise read the state right after the click.
        QTest::mouseClick(control->segment(segment), Qt::LeftButton);
    }
};

} // namespace

TEST_F(NativeToolbarControllerTest, TheToolbarHoldsItsItemsInOrderAndReturnsEachItemOnce)
{
    ViewerWindow* w = window({image("a.png")});
    NativeToolbarController* controller = toolbar(w);
    QStringList shown;
    // Starts at -1 so that a first item at x 0 passes the check.
    int right = -1;
    for (QAction* action : controller->toolbar()->actions()) {
        shown << action->objectName();
        // Some actions have no visible widget at this moment; they count for the order of names
        // but have no position to compare.
        if (QWidget* widget = controller->toolbar()->widgetForAction(action); widget && widget->isVisible()) {
            EXPECT_GE(widget->x(), right) << action->objectName().toStdString() << " is drawn in its place";
            // QRect's right() is the last column inside the widget, so an item that directly
            // follows this one still passes.
            right = widget->geometry().right();
        }
    }
    EXPECT_EQ(shown, (QStringList{NativeToolbarController::sidebarIdentifier, NativeToolbarController::titleIdentifier,
                                  NativeToolbarController::flexibleSpaceIdentifier, NativeToolbarController::searchIdentifier,
                                  NativeToolbarController::searchNavigationIdentifier,
                                  NativeToolbarController::controlsIdentifier}));
    // Asking twice must give the same object, not a second copy of the control group.
    EXPECT_EQ(controller->item(NativeToolbarController::controlsIdentifier),
              controller->item(NativeToolbarController::controlsIdentifier));
    // An identifier the controller does not know gives null.
    EXPECT_EQ(controller->item(QStringLiteral("Quillet.unknown")), nullptr);
    EXPECT_TRUE(controller->toolbar()->objectName().startsWith(QStringLiteral("Quillet.main.")));
    // The windows share the name's prefix but not the full name, so two toolbars can be told
    // apart.
    EXPECT_NE(toolbar(window({image("b.png")}))->toolbar()->objectName(), controller->toolbar()->objectName());
}

TEST_F(NativeToolbarControllerTest, ControlsFollowTheSelectionKindAndViewerMode)
{
    struct Case {
        const char* name;
        QList<QUrl> files;
        bool contactSheet;
        // What each control should look like for the case. Quick markup is checked as both shown
        // and enabled, mirror and PDF export as shown, and the others as enabled; search also
        // decides the field's texts and its counter.
        bool sidebar, zoom, quickMarkup, mirror, pdfExport, editing0, editing1, editing2, info, search;
    };
    const QUrl a = image("a.png");
    const QUrl b = image("b.png");
    const QUrl p = pdf("p.pdf");
    // A lone PDF has a sidebar because its pages have thumbnails, while a lone image has none. The
    // contact sheet keeps its own switch, the first editing segment, and the information control.
    const Case cases[] = {
        {"one image", {a}, false, false, true, true, true, false, true, true, true, true, false},
        {"one PDF", {p}, false, true, true, false, false, true, true, true, false, true, true},
        {"contact sheet", {a}, true, false, false, false, false, false, true, false, false, true, false},
        {"two files", {a, b}, false, true, true, true, true, false, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerWindow* w = window(c.files);
        if (c.contactSheet) {
            // Switched after the window is ready, because the fixture first waits for the single
            // file to be shown.
            model(w)->showContactSheet();
            processPendingEvents();
        }
        NativeToolbarController* t = toolbar(w);
        EXPECT_EQ(t->sidebarButton()->isEnabled(), c.sidebar);
        EXPECT_EQ(t->sidebarMenuButton()->isEnabled(), c.sidebar);
        EXPECT_EQ(t->zoomControl()->isEnabled(), c.zoom);
        // isHidden() reads the control's own setting and ignores whether its parents are on
        // screen.
        EXPECT_EQ(!t->quickMarkupControl()->isHidden(), c.quickMarkup);
        EXPECT_EQ(t->quickMarkupControl()->isEnabled(), c.quickMarkup);
        EXPECT_EQ(!t->mirrorButton()->isHidden(), c.mirror);
        EXPECT_EQ(!t->pdfExportButton()->isHidden(), c.pdfExport);
        EXPECT_EQ(t->editingControl()->isSegmentEnabled(0), c.editing0);
        EXPECT_EQ(t->editingControl()->isSegmentEnabled(1), c.editing1);
        EXPECT_EQ(t->editingControl()->isSegmentEnabled(2), c.editing2);
        EXPECT_EQ(t->infoShareControl()->isEnabled(), c.info);
        EXPECT_EQ(t->searchField()->isEnabled(), c.search);
        EXPECT_EQ(t->searchField()->placeholderText(), c.search ? QStringLiteral("搜索 PDF") : QStringLiteral("仅 PDF 可搜索"));
        EXPECT_EQ(t->searchField()->toolTip(), c.search ? QStringLiteral("搜索 PDF 文字") : QStringLiteral("图片不支持文字搜索"));
        EXPECT_EQ(t->searchResultLabel()->isVisibleTo(w), c.search);
        // Two files or a PDF: the sidebar menu offers the contact sheet.
        if (c.sidebar) {
            // The menu opens without blocking, so the click returns while the menu is still up and
            // can be read.
            QTest::mouseClick(t->sidebarMenuButton(), Qt::LeftButton);
            QMenu* menu = openPopupMenu();
            ASSERT_TRUE(menu);
            // The first entry names the action that would follow, so its text depends on whether
            // the sidebar is showing now.
            const QString sidebar = model(w)->showSidebar() ? QStringLiteral("隐藏边栏") : QStringLiteral("显示边栏");
            EXPECT_EQ(titles(menu), (QStringList{sidebar, QStringLiteral("缩略图"), QStringLiteral("目录"), QStringLiteral("联系表")}));
            EXPECT_TRUE(entry(menu, QStringLiteral("联系表"))->isEnabled());
            EXPECT_FALSE(entry(menu, QStringLiteral("目录"))->isEnabled()) << "a PDF without an outline has none to show";
            // Closed so that the next case does not find this menu as the active popup.
            menu->close();
        }
        w->closeWithoutAsking();
        processPendingEvents();
    }
}

TEST_F(NativeToolbarControllerTest, HiddenControlsGiveTheirWidthBack)
{
    // The group is as wide as its visible controls plus the gaps between them. The image shows
    // five controls: ten segments, 32 for the mirror button and four gaps. The PDF shows four:
    // eight segments, 32 for the export button and three gaps.
    const int segment = SegmentedControl::segmentWidth;
    const int spacing = NativeToolbarController::controlsSpacing;
    ViewerWindow* shownImage = window({image("a.png")});
    // Zoom, quick markup, editing, mirror, information.
    EXPECT_EQ(toolbar(shownImage)->controlsStack()->width(), 3 * segment + 2 * segment + 3 * segment + 32 + 2 * segment + 4 * spacing);
    ViewerWindow* shownPdf = window({pdf("p.pdf")});
    // Zoom, editing, PDF export, information.
    EXPECT_EQ(toolbar(shownPdf)->controlsStack()->width(), 3 * segment + 3 * segment + 32 + 2 * segment + 3 * spacing);
}

TEST_F(NativeToolbarControllerTest, ANarrowWindowGivesUpTheLeastNeededItemsAndKeepsTheControlsOnTheToolbar)
{
    const auto shown = [](NativeToolbarController* t, const QString& identifier) {
        return t->item(identifier)->isVisible();
    };
    // Qt gives a toolbar's extension button this object name and shows it when items do not fit. A
    // visible one would mean that some item was pushed off the toolbar.
    const auto overflows = [](NativeToolbarController* t) {
        auto* extension = t->toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        return extension && extension->isVisible();
    };
    ViewerWindow* shownImage = window({image("a.png"), image("b.png")});
    NativeToolbarController* t = toolbar(shownImage);
    // Half the width the fixture gives its windows, which is too narrow for every item.
    shownImage->resize(700, 500);
    processPendingEvents();
    // The search field is of no use for an image, so it goes first.
    EXPECT_FALSE(shown(t, NativeToolbarController::searchIdentifier));
    EXPECT_TRUE(shown(t, NativeToolbarController::titleIdentifier));
    EXPECT_TRUE(t->controlsStack()->isVisible());
    EXPECT_FALSE(overflows(t));
    // Giving way is not final: the hidden item must come back once there is room.
    shownImage->resize(1400, 500);
    processPendingEvents();
    EXPECT_TRUE(shown(t, NativeToolbarController::searchIdentifier));

    ViewerWindow* shownPdf = window({pdf("p.pdf")});
    t = toolbar(shownPdf);
    // Narrower still than the image window, so the search can stay only because the title makes
    // room for it.
    shownPdf->resize(640, 500);
    processPendingEvents();
    // For a PDF the search stays; the window's title bar still names the file.
    EXPECT_TRUE(shown(t, NativeToolbarController::searchIdentifier));
    EXPECT_TRUE(shown(t, NativeToolbarController::searchNavigationIdentifier));
    EXPECT_FALSE(shown(t, NativeToolbarController::titleIdentifier));
    EXPECT_TRUE(t->controlsStack()->isVisible());
    EXPECT_FALSE(overflows(t));
}

TEST_F(NativeToolbarControllerTest, TheTitleBlockShowsTheFileAndSwitchesToTwoLinesForASubtitle)
{
    ViewerWindow* w = window({image("a.png")});
    NativeToolbarController* t = toolbar(w);
    EXPECT_EQ(t->titleLabel()->fullText(), QStringLiteral("a.png"));
    EXPECT_FALSE(t->hasTwoLineTitle());
    EXPECT_FALSE(t->subtitleLabel()->isVisibleTo(w));
    EXPECT_NEAR(t->titleLabel()->geometry().center().y(), 16, 1) << "centred";

    // The newly opened PDF becomes the selected file, so the title block describes it from here
    // on.
    model(w)->open({pdf("p.pdf")});
    processPendingEvents();
    // Page 1 of 3 in the PDF, then two documents with four pages together: three from the PDF and
    // one for the image.
    EXPECT_EQ(t->subtitleLabel()->fullText(), QStringLiteral("页码：1/3 · 2份文稿，共4页"));
    EXPECT_TRUE(t->hasTwoLineTitle());
    EXPECT_EQ(t->titleLabel()->y(), 1);
    // bottom() + 1 is the first row under the title, so the subtitle's box overlaps the title's by
    // two pixels. A title at y 1 with a height of 17 would put the subtitle at y 16.
    EXPECT_EQ(t->subtitleLabel()->y(), t->titleLabel()->geometry().bottom() + 1 - 2);
    // The window's own title line: name, edited mark, subtitle.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("p.pdf[*] — 页码：1/3 · 2份文稿，共4页"));

    // One file is closed per call, so two calls empty the window and the title falls back to the
    // application's name.
    model(w)->closeSelected();
    model(w)->closeSelected();
    processPendingEvents();
    EXPECT_EQ(t->titleLabel()->fullText(), QStringLiteral("Quillet"));
}

TEST_F(NativeToolbarControllerTest, TheSidebarButtonShowsALonePdfsPageThumbnails)
{
    ViewerWindow* w = window({pdf("p.pdf")});
    auto* content = w->findChild<ContentView*>();
    ASSERT_TRUE(content);
    EXPECT_FALSE(content->pdfThumbnails()->isVisible());
    QTest::mouseClick(toolbar(w)->sidebarButton(), Qt::LeftButton);
    // The model changes during the click; the thumbnails follow when events run, hence the wait
    // after it.
    EXPECT_TRUE(model(w)->showSidebar());
    EXPECT_TRUE(waitUntil([&] { return content->pdfThumbnails()->isVisible(); }));
}

TEST_F(NativeToolbarControllerTest, TheMarkupRowIsAttachedOnceAndLeavesForAPdfOrTheContactSheet)
{
    const QUrl p = pdf("p.pdf");
    ViewerWindow* w = window({image("a.png"), p});
    NativeToolbarController* t = toolbar(w);
    DocumentModel* m = model(w);
    // Counts the markup rows by object name, which reveals a second row even if it is hidden.
    const auto rows = [&] { return w->findChildren<QToolBar*>(QStringLiteral("Quillet.markup")).size(); };
    EXPECT_FALSE(t->isMarkupAccessoryAttached());

    click(t->quickMarkupControl(), 0);
    EXPECT_TRUE(m->isMarkupEnabled());
    EXPECT_TRUE(t->quickMarkupControl()->isSelected(0));
    EXPECT_TRUE(t->isMarkupAccessoryAttached());
    // Being attached is known at once, but visibility, height and position need the layout to run
    // first.
    processPendingEvents();
    EXPECT_TRUE(t->markupAccessory()->isVisible());
    EXPECT_EQ(t->markupAccessory()->height(), NativeToolbarController::markupAccessoryHeight);
    EXPECT_GT(t->markupAccessory()->y(), t->toolbar()->y()) << "below the toolbar";
    auto* strip = t->markupAccessory()->findChild<MarkupToolbarView*>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->document(), m);
    // Leaves up to 40 pixels for margins around the strip.
    EXPECT_GE(strip->width(), w->width() - 40) << "the strip spans the window";
    // Refreshes happen often, so repeated updates must reuse the row instead of adding another.
    t->update(m);
    t->update(m);
    EXPECT_EQ(rows(), 1);

    // Moves on to the PDF. Markup stays switched on in the model, which is why the row returns
    // below without another click.
    m->moveSelection(1);
    processPendingEvents();
    EXPECT_FALSE(t->isMarkupAccessoryAttached());
    EXPECT_FALSE(t->markupAccessory()->isVisible());
    m->moveSelection(-1);
    processPendingEvents();
    EXPECT_TRUE(t->markupAccessory()->isVisible());
    m->showContactSheet();
    processPendingEvents();
    EXPECT_FALSE(t->markupAccessory()->isVisible());
    // Back from the contact sheet to the single view, where the row belongs again.
    m->setViewerMode(ViewerMode::single);
    processPendingEvents();
    EXPECT_TRUE(t->markupAccessory()->isVisible());
    EXPECT_EQ(rows(), 1) << "made once, attached again";

    // A second click on the same segment switches markup off and removes the row.
    click(t->quickMarkupControl(), 0);
    EXPECT_FALSE(t->quickMarkupControl()->isSelected(0));
    EXPECT_FALSE(t->isMarkupAccessoryAttached());
}

TEST_F(NativeToolbarControllerTest, TheMarkupRowOfANarrowWindowKeepsEveryControlWholeAndReachable)
{
    ViewerWindow* w = window({image("a.png")});
    NativeToolbarController* t = toolbar(w);
    // Made narrow before markup is switched on, so the strip is laid out in a narrow window from
    // the start.
    w->resize(640, 500);
    click(t->quickMarkupControl(), 0);
    processPendingEvents();
    auto* strip = t->markupAccessory()->findChild<MarkupToolbarView*>();
    ASSERT_TRUE(strip && strip->isVisible());
    // The strip's own size demands must not push the window beyond the width it was given.
    EXPECT_EQ(w->width(), 640) << "markup does not widen the window";
    // Both rectangles are mapped to the window's coordinates, since the strip and the button have
    // different parents to measure from.
    const QRect row(strip->mapTo(w, QPoint()), strip->size());
    EXPECT_LE(row.right(), w->rect().right());
    ASSERT_TRUE(strip->overflowButton()->isVisible());
    const QRect overflow(strip->overflowButton()->mapTo(w, QPoint()), strip->overflowButton()->size());
    EXPECT_TRUE(row.contains(overflow)) << "the overflow button is whole";
    // The font menu is among the controls that leave the row when space runs out.
    EXPECT_FALSE(strip->fontMenu()->isVisible());
}

TEST_F(NativeToolbarControllerTest, TheToolMenuPicksATool)
{
    ViewerWindow* w = window({image("a.png")});
    NativeToolbarController* t = toolbar(w);
    click(t->quickMarkupControl(), 1);
    // This segment opens a menu and is not a switch, so it must not stay pressed.
    EXPECT_FALSE(t->quickMarkupControl()->isSelected(1));
    QMenu* menu = openPopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("草图"), QStringLiteral("绘图"), QStringLiteral("文字")}));
    // Picking a tool also switches markup on and attaches the row, although the first segment was
    // never clicked.
    entry(menu, QStringLiteral("文字"))->trigger();
    EXPECT_EQ(model(w)->markupTool(), MarkupTool::text);
    EXPECT_TRUE(model(w)->isMarkupEnabled());
    EXPECT_TRUE(t->isMarkupAccessoryAttached());
    menu->close();
    // An unknown tool name is ignored and the current tool stays.
    t->selectMarkupTool(QStringLiteral("noSuchTool"));
    EXPECT_EQ(model(w)->markupTool(), MarkupTool::text);
}

TEST_F(NativeToolbarControllerTest, EditingZoomAndMirrorControlsCallTheModel)
{
    ViewerWindow* w = window({image("a.png"), image("b.png")});
    NativeToolbarController* t = toolbar(w);
    DocumentModel* m = model(w);
    auto* canvas = m->imageCanvas();
    ASSERT_TRUE(canvas);
    // The second editing segment turns the picture by a quarter.
    click(t->editingControl(), 1);
    EXPECT_EQ(canvas->quarterTurns(), 1);
    // Taken after the turn, because the turn changes the shape to fit and with it the fitted
    // scale.
    const double fitted = canvas->scale();
    click(t->zoomControl(), 2);
    EXPECT_GT(canvas->scale(), fitted);
    // The middle zoom segment goes to actual size, one to one, whatever the zoom was before.
    click(t->zoomControl(), 1);
    EXPECT_DOUBLE_EQ(canvas->scale(), 1.0);

    QTest::mouseClick(t->mirrorButton(), Qt::LeftButton);
    QMenu* menu = openPopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("左右镜像"), QStringLiteral("上下镜像")}));
    entry(menu, QStringLiteral("上下镜像"))->trigger();
    EXPECT_TRUE(canvas->isMirroredVertically());
    menu->close();

    click(t->editingControl(), 0);
    EXPECT_EQ(m->viewerMode(), ViewerMode::contactSheet);
    // Lets the toolbar refresh for the contact sheet before the same segment is clicked to go
    // back.
    processPendingEvents();
    click(t->editingControl(), 0);
    EXPECT_EQ(m->viewerMode(), ViewerMode::single);
}

TEST_F(NativeToolbarControllerTest, TheExportMenuOffersBothScopesForAPdf)
{
    ViewerWindow* w = window({pdf("p.pdf")});
    QTest::mouseClick(toolbar(w)->pdfExportButton(), Qt::LeftButton);
    QMenu* menu = openPopupMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(menu), (QStringList{QStringLiteral("导出当前页为图片…"), QStringLiteral("导出全部页面为图片…")}));
    menu->close();
}

TEST_F(NativeToolbarControllerTest, TheInformationPopoverListsTheRowsAndClosesOnAnOutsideClick)
{
    // The height is 25 per row plus 28, but not below 70: one row would give 53 and gets 70, five
    // rows give 153.
    EXPECT_EQ(NativeToolbarController::infoPopoverSize(1), QSize(250, 70));
    EXPECT_EQ(NativeToolbarController::infoPopoverSize(5), QSize(250, 153));

    ViewerWindow* w = window({image("a.png", 120, 80)});
    NativeToolbarController* t = toolbar(w);
    click(t->infoShareControl(), 0);
    QFrame* popover = t->infoPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // Name, size and pixel size.
    EXPECT_EQ(popover->size(), QSize(250, 25 * 3 + 28));
    // The rows are plain labels, so their texts are gathered and searched without relying on their
    // order.
    QStringList lines;
    for (QLabel* line : popover->findChildren<QLabel*>())
        lines << line->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("尺寸    120 × 80 像素"))) << lines.join('|').toStdString();
    // A press anywhere else goes to the open popup, outside its frame.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    // The popover may be hidden or gone by now, so it is asked for afresh on each round and the
    // earlier pointer is not used.
    EXPECT_TRUE(waitUntil([&] { return !t->infoPopover() || !t->infoPopover()->isVisible(); }));
}

TEST_F(NativeToolbarControllerTest, TheShareMenuEmptiesTheTitleWhileOpenAndAddsExportsForAPdf)
{
    const QUrl p = pdf("p.pdf");
    ViewerWindow* w = window({image("a.png"), p});
    NativeToolbarController* t = toolbar(w);
    // Kept for comparison, because the title is blank while the share menu is open and must come
    // back unchanged.
    const QString title = w->windowTitle();

    click(t->infoShareControl(), 1);
    QMenu* picker = t->sharePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(titles(picker), (QStringList{QStringLiteral("拷贝文件"), QStringLiteral("通过邮件发送"), QStringLiteral("用默认应用打开")}));
    EXPECT_EQ(w->windowTitle(), QString());
    // A refresh of the window while the menu is open leaves the title to the menu.
    model(w)->setShowSidebar(!model(w)->showSidebar());
    processPendingEvents();
    EXPECT_EQ(w->windowTitle(), QString());
    entry(picker, QStringLiteral("拷贝文件"))->trigger();
    // The title returns when the menu closes, so this comes before the title is checked.
    picker->close();
    EXPECT_EQ(w->windowTitle(), title);
    // The scripted services record the copied files, so the test can see exactly what was handed
    // over.
    EXPECT_EQ(services->copiedFiles, QList<QUrl>{model(w)->selectedFile()->url});

    model(w)->moveSelection(1);
    processPendingEvents();
    const QString pdfTitle = w->windowTitle();
    click(t->infoShareControl(), 1);
    picker = t->sharePicker();
    ASSERT_TRUE(picker);
    // Skips the three entries an image gets too; what is left are the exports added for a PDF.
    EXPECT_EQ(titles(picker).mid(3), (QStringList{QStringLiteral("导出当前页为图片…"), QStringLiteral("导出全部页面为图片…")}));
    entry(picker, QStringLiteral("用默认应用打开"))->trigger();
    picker->close();
    EXPECT_EQ(w->windowTitle(), pdfTitle);
    EXPECT_EQ(services->openedWithDefaultApplication, QList<QUrl>{p});
}

TEST_F(NativeToolbarControllerTest, AnchorsFollowTheLayoutDirection)
{
    SegmentedControl control({QStringLiteral("info.circle"), QStringLiteral("square.and.arrow.up")}, 15);
    // Ten pixels wider than its two segments, which leaves five on either side. That separates a
    // position measured from the segment from one measured from the control's edge.
    control.setFixedWidth(2 * SegmentedControl::segmentWidth + 10);
    control.show();
    processPendingEvents();
    EXPECT_EQ(NativeToolbarController::anchorRect(1, &control).x(), 5 + SegmentedControl::segmentWidth);
    // Mirrors the order: the second segment now comes first from the left and starts right after
    // the five-pixel margin.
    control.setLayoutDirection(Qt::RightToLeft);
    processPendingEvents();
    const QRect rightToLeft = NativeToolbarController::anchorRect(1, &control);
    EXPECT_EQ(rightToLeft, QRect(5, 0, SegmentedControl::segmentWidth, control.height()));
    EXPECT_EQ(control.segment(1)->geometry().x(), 5) << "the second segment is drawn at the left";
    // There are two segments, so index 2 is out of range and the whole control serves as the
    // anchor.
    EXPECT_EQ(NativeToolbarController::anchorRect(2, &control), control.rect());
}

TEST_F(NativeToolbarControllerTest, SearchWaitsForAPauseThenStepsWithReturnAndTheArrows)
{
    // One match per page in varying case, so a count of five shows that case is ignored. The word
    // beta stands on the last page alone.
    const QUrl p = pdf("p.pdf", makePdf({{"alpha"}, {"alpha"}, {"Alpha"}, {"alpha"}, {"ALPHA beta"}}));
    ViewerWindow* w = window({p, image("a.png")});
    NativeToolbarController* t = toolbar(w);
    QLineEdit* field = t->searchField();
    QLabel* counter = t->searchResultLabel();

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("alp"));
    // Typing only schedules a search; the query and the counter stay as they were until the pause
    // is over.
    EXPECT_TRUE(t->hasPendingSearch());
    EXPECT_EQ(t->lastSearchQuery(), QString()) << "no search per keystroke";
    EXPECT_EQ(counter->text(), QString());
    EXPECT_TRUE(waitUntil([&] { return counter->text() == QStringLiteral("1/5"); }));
    EXPECT_EQ(t->lastSearchQuery(), QStringLiteral("alp"));

    // The text is the one already searched for, so Return moves to the next match.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), QStringLiteral("2/5"));
    // Two steps back from 2/5: the first reaches 1/5 and the second wraps to 5/5.
    QTest::mouseClick(t->previousSearchButton(), Qt::LeftButton);
    QTest::mouseClick(t->previousSearchButton(), Qt::LeftButton);
    EXPECT_EQ(counter->text(), QStringLiteral("5/5")) << "wraps to the last";
    QTest::mouseClick(t->nextSearchButton(), Qt::LeftButton);
    EXPECT_EQ(counter->text(), QStringLiteral("1/5")) << "wraps to the first";

    // Return with new text searches at once instead of stepping.
    field->setText(QStringLiteral("beta"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), QStringLiteral("1/1"));
    // With a single match, stepping wraps onto the same one.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), QStringLiteral("1/1"));

    // Selected so that the typed letters replace the old word and are not added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("zzz"));
    EXPECT_TRUE(waitUntil([&] { return counter->text() == QStringLiteral("无结果"); }));
    EXPECT_FALSE(t->previousSearchButton()->isEnabled());
    EXPECT_FALSE(t->nextSearchButton()->isEnabled());

    // Only spaces: cleared at once, no "no results".
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  "));
    // A query of spaces counts as empty, so nothing is scheduled and the earlier message goes away
    // during typing.
    EXPECT_FALSE(t->hasPendingSearch());
    EXPECT_EQ(counter->text(), QString());
}

TEST_F(NativeToolbarControllerTest, ASearchWaitingForTheTextShowsItsCountOnceItIsIn)
{
    const QUrl p = pdf("p.pdf", makePdf({{"alpha"}, {"alpha"}, {"ALPHA beta"}}));
    ViewerWindow* w = window({p, image("a.png")});
    NativeToolbarController* t = toolbar(w);
    // With no pages searched at once, the search has to wait for the page texts, which makes the
    // searching state visible to the test.
    model(w)->setPDFSearchPagesAtOnce(0);
    QLineEdit* field = t->searchField();
    QLabel* counter = t->searchResultLabel();

    field->setText(QStringLiteral("alpha"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), QStringLiteral("正在搜索…"));
    // There is nothing to step through until the matches are known.
    EXPECT_FALSE(t->nextSearchButton()->isEnabled());
    EXPECT_TRUE(waitUntil([&] { return counter->text() == QStringLiteral("1/3"); }));
    EXPECT_TRUE(t->nextSearchButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter->text(), QStringLiteral("2/3")) << "the texts are in: Return steps";
}

TEST_F(NativeToolbarControllerTest, TheReadersKeysStepBackAndForthFromTheFieldAndFromThePages)
{
    const QUrl p = pdf("p.pdf", makePdf({{"alpha"}, {"alpha"}, {"alpha"}, {"alpha"}}));
    ViewerWindow* w = window({p, image("a.png")});
    NativeToolbarController* t = toolbar(w);
    QLineEdit* field = t->searchField();
    // The model returns the page view by another type, so a dynamic cast is needed to reach the
    // widget that takes focus and keys.
    auto* pages = dynamic_cast<QWidget*>(model(w)->pdfPageView());
    ASSERT_NE(pages, nullptr);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("alpha"));
    // Return searches without waiting for the pause, which fixes the starting point at 1/4.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(t->searchResultLabel()->text(), QStringLiteral("1/4"));

    // One key press and the counter it should lead to. The cases form a chain from 1/4: back wraps
    // to 4/4, back again gives 3/4, Return gives 4/4 and F3 wraps to 1/4. Adding, removing or
    // moving a case changes the counters expected after it.
    struct Case {
        const char* name;
        Qt::Key key;
        // Qt reports the Enter key of the number pad with the keypad modifier, so that case
        // carries it along with Shift.
        Qt::KeyboardModifiers modifiers;
        bool fromThePages;
        const char* counter;
    };
    // Each case starts where the one before it left.
    const QList<Case> cases{
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, "4/4"},
        {"Shift+Enter", Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier, false, "3/4"},
        {"Return", Qt::Key_Return, Qt::NoModifier, false, "4/4"},
        {"F3", Qt::Key_F3, Qt::NoModifier, false, "1/4"},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, false, "4/4"},
        {"Ctrl+G", Qt::Key_G, Qt::ControlModifier, false, "1/4"},
        {"Ctrl+Shift+G", Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, false, "4/4"},
        {"F3 on the pages", Qt::Key_F3, Qt::NoModifier, true, "1/4"},
        {"Shift+F3 on the pages", Qt::Key_F3, Qt::ShiftModifier, true, "4/4"},
        {"Ctrl+G on the pages", Qt::Key_G, Qt::ControlModifier, true, "1/4"},
        {"Ctrl+Shift+G on the pages", Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, true, "4/4"},
    };
    for (const Case& c : cases) {
        QWidget* target = c.fromThePages ? pages : field;
        target->setFocus();
        QTest::keyClick(target, c.key, c.modifiers);
        EXPECT_EQ(t->searchResultLabel()->text(), QString::fromLatin1(c.counter)) << c.name;
        // The shortcuts must step through the matches without typing a letter into the field.
        EXPECT_EQ(field->text(), QStringLiteral("alpha")) << c.name;
    }

    // With the field empty there is nothing to step through.
    field->clear();
    // clear() is not typing by a user, so the handler for edits is called directly to make the
    // controller take in the empty field.
    t->controlTextDidChange();
    pages->setFocus();
    QTest::keyClick(pages, Qt::Key_F3);
    EXPECT_EQ(t->searchResultLabel()->text(), QString());
}

TEST_F(NativeToolbarControllerTest, EscapeClearsTheSearchThenHandsTheKeysBackToThePages)
{
    const QUrl p = pdf("p.pdf", makePdf({{"alpha"}, {"alpha"}}));
    ViewerWindow* w = window({p, image("a.png")});
    NativeToolbarController* t = toolbar(w);
    QLineEdit* field = t->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("alpha"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(t->searchResultLabel()->text(), QStringLiteral("1/2"));

    // The first Escape empties the field, the counter and the step buttons' state but leaves the
    // focus where it is.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(t->searchResultLabel()->text(), QString());
    EXPECT_FALSE(t->nextSearchButton()->isEnabled());
    // The window's own focus widget is read, which does not depend on the window being the active
    // one.
    EXPECT_EQ(w->focusWidget(), field) << "the first Escape only clears";

    // The field is empty now, so this Escape moves the focus to the pages.
    QTest::keyClick(field, Qt::Key_Escape);
    auto* pages = dynamic_cast<QWidget*>(model(w)->pdfPageView());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(w->focusWidget(), pages);
}

TEST_F(NativeToolbarControllerTest, SelectingAnotherFileResetsTheSearch)
{
    const QUrl p = pdf("p.pdf", makePdf({{"alpha"}, {"alpha"}}));
    ViewerWindow* w = window({p, image("a.png")});
    NativeToolbarController* t = toolbar(w);
    t->searchField()->setText(QStringLiteral("alpha"));
    QTest::keyClick(t->searchField(), Qt::Key_Return);
    EXPECT_EQ(t->searchResultLabel()->text(), QStringLiteral("1/2"));

    // Selects the image, which cannot be searched, so the field is cleared and disabled.
    model(w)->moveSelection(1);
    processPendingEvents();
    EXPECT_EQ(t->searchField()->text(), QString());
    EXPECT_EQ(t->searchResultLabel()->text(), QString());
    EXPECT_FALSE(t->searchField()->isEnabled());
    // Returning to the PDF enables the field again but starts a new search from nothing.
    model(w)->moveSelection(-1);
    processPendingEvents();
    EXPECT_EQ(t->searchField()->text(), QString()) << "the old query is not restored";
    EXPECT_EQ(t->lastSearchQuery(), QString());
    EXPECT_TRUE(t->searchField()->isEnabled());
}

TEST_F(NativeToolbarControllerTest, AFittedImageFillsTheRoomLeftUnderTheMenusAndToolbar)
{
    ViewerWindow* w = window({image("a.png", 640, 300)});
    // The fixture made the window 1400 x 700. The window's own sizing has to run before the size
    // is read, or that earlier size would be measured.
    ASSERT_TRUE(waitUntil([&] { return WindowSizing::wasSized(w); }));
    processPendingEvents();
    // The central widget is the area left beside the menus and toolbar. It matches the image pixel
    // for pixel, so no border remains around it.
    EXPECT_EQ(w->centralWidget()->size(), QSize(640, 300));
}
