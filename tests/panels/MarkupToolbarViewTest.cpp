// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ColorPanelController.h"
#include "panels/ColorSwatch.h"
#include "panels/CompactColorPalette.h"
#include "panels/ImageAdjustmentsPanel.h"
#include "panels/ImageDescriptionPanel.h"
#include "panels/ImageSizeEditorView.h"
#include "panels/LineStylePanel.h"
#include "panels/MarkupStripButton.h"
#include "panels/MarkupToolbarView.h"
#include "panels/Popover.h"
#include "panels/PrivacyBrushPanel.h"
#include "panels/ShownImage.h"
#include "panels/TextFormattingPanel.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include "panels/PanelToggleButton.h"
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// The strip above the viewer of a shown image, as the window has them.
struct Strip {
    // Declared before `window` and `strip`: the strip is built from this model, and the image has
    // to outlive the window that shows its viewer.
    test::ShownImage image;
    QWidget window;
    // Created without a parent; adding it to the window's layout makes it a child of the window,
    // which then deletes it.
    MarkupToolbarView* strip = new MarkupToolbarView(&image.model);
    Strip()
    {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(strip);
        image.viewer.setParent(&window);
        column->addWidget(&image.viewer);
        window.resize(900, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Markup is switched on once the window is exposed, and the events that follow are handled
        // before a test starts to measure or click.
        image.model.toggleMarkup();
        test::processPendingEvents();
    }
    // The viewer is a member of `image`, not a heap object. Left as a child of the window, it
    // would be deleted by the window's destructor, which runs first, and then destroyed again with
    // `image`.
    ~Strip() { image.viewer.setParent(nullptr); }
    DocumentModel& model() { return image.model; }
};

// The event goes directly to the given widget, even when a popover is open above it;
// pressThroughPopover further down takes the real route. Pending events are handled before
// returning, so callers can check the result at once. On null the helper records a failure and
// returns, but the test goes on.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    test::processPendingEvents();
}

// Opens a drop-down and clicks the entry with the given text.
void choose(MarkupStripButton* menuButton, QMenu* list, const QString& entry)
{
    click(menuButton);
    // The entry can be clicked once the menu is on screen, as its position comes from the laid-out
    // menu.
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible(); }));
    for (QAction* action : list->actions()) {
        if (action->text() == entry) {
            // actionGeometry is in the menu's own coordinates, which are the ones mouseClick
            // expects for that widget.
            QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(action).center());
            test::processPendingEvents();
            return;
        }
    }
    // Reached when no entry has exactly this text; a match returns from inside the loop.
    FAIL() << "no entry " << entry.toStdString();
}

// Chinese arrives through the input method as committed text.
void typeChinese(QWidget* field, const QString& text)
{
    QInputMethodEvent event;
    // The text is committed at the cursor in one step, with no preedit text, and sendEvent
    // delivers it before returning.
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Null means either that no popover is open or that the open one holds another kind of panel, so
// tests can also use it to prove a panel absent. The search covers children of the popover; a
// colour palette is the popover itself and is reached with qobject_cast instead.
template <typename Panel>
Panel* shownPanel(MarkupToolbarView* strip)
{
    return strip->presentedPopover() ? strip->presentedPopover()->findChild<Panel*>() : nullptr;
}

// Every strip control that can light up, in strip order.
QList<MarkupStripButton*> highlightable(MarkupToolbarView* strip)
{
    // Buttons that open a panel, such as line style, colours and text format, are left out, as
    // they do not stand for a tool.
    return {strip->selectionMenu(),
            strip->toolButton(MarkupTool::instantAlpha),
            strip->toolButton(MarkupTool::sketch),
            strip->toolButton(MarkupTool::mosaic),
            strip->toolButton(MarkupTool::blur),
            strip->shapeMenu(),
            strip->toolButton(MarkupTool::text),
            strip->signatureMenu()};
}
} // namespace

TEST(MarkupToolbarView, ItemsStandInOrderWithTheirSizesAndTooltips)
{
    Strip s;
    EXPECT_EQ(s.strip->height(), 44);
    EXPECT_EQ(s.strip->width(), 900) << "the strip spans the window";
    struct Item {
        QString tooltip;
        QSize size;
    };
    // An empty tooltip with width -1 marks a separator: its height of 23 is checked, its width is
    // not.
    const QList<Item> expected{
        {"选择工具", {38, 27}}, {"即时 Alpha", {27, 27}}, {"草图", {27, 27}},       {"马赛克", {27, 27}},
        {"虚化模糊", {27, 27}}, {"", {-1, 23}},           {"形状", {38, 27}},       {"文本", {27, 27}},
        {"签名", {42, 27}},     {"调整颜色", {29, 27}},   {"调整图像大小", {29, 27}}, {"", {-1, 23}},
        {"线条样式", {38, 27}}, {"边框颜色", {48, 27}},   {"填充颜色", {48, 27}},   {"文字格式", {52, 27}},
        {"图像描述", {27, 27}}};
    QList<QWidget*> items;
    // The layout may also hold spacers, whose widget() is null, and the overflow button; neither
    // belongs to the expected items.
    for (int i = 0; i < s.strip->layout()->count(); ++i)
        if (QWidget* widget = s.strip->layout()->itemAt(i)->widget(); widget && widget != s.strip->overflowButton())
            items << widget;
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(items.size(), expected.size());
    EXPECT_FALSE(s.strip->overflowButton()->isVisible()) << "everything fits";
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->toolTip(), expected[i].tooltip) << i;
        if (expected[i].size.width() > 0)
            EXPECT_EQ(items[i]->size(), expected[i].size) << i;
        else
            EXPECT_EQ(items[i]->height(), 23) << i;
        if (i > 0) {
            // QRect::right() is x + width - 1, hence the extra 1. The first item starts at 17 and
            // is 38 wide, so its right() is 54; the next starts at 67, and 67 - 54 - 1 is 12.
            EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 12) << "12 points apart, " << i;
        }
        // An item 27 high cannot be centred exactly in 44: its top is at 8 or 9, which puts its
        // centre at 21.5 or 22.5. The tolerance accepts both.
        EXPECT_NEAR(QRectF(items[i]->geometry()).center().y(), 22, 0.5) << "vertically centred";
    }
    EXPECT_EQ(items.first()->x(), 17);
    // The 15 controls take 524, the 16 gaps 192 and the left margin 17, together 733 plus the two
    // thin separators. A layout that spread the items over the 900 would go well past 760.
    EXPECT_LT(items.last()->geometry().right(), 760) << "packed to the leading edge, free space after";
    EXPECT_EQ(s.strip->toolButton(MarkupTool::mosaic)->symbol(), QStringLiteral("square.grid.3x3.fill"));
    EXPECT_EQ(s.strip->shapeMenu()->symbol(), QStringLiteral("square.on.circle"));
    EXPECT_EQ(s.strip->imageDescriptionButton()->symbol(), QStringLiteral("quote.bubble"));
}

TEST(MarkupToolbarView, HighlightsFollowTheToolAndTheSelectionMenuTakesItsIcon)
{
    Strip s;
    // The starting tool has no control in the strip, so nothing may be lit yet.
    EXPECT_EQ(s.model().markupTool(), MarkupTool::draw);
    for (MarkupStripButton* control : highlightable(s.strip))
        EXPECT_FALSE(control->isHighlighted()) << control->toolTip().toStdString();
    EXPECT_EQ(s.strip->selectionMenu()->symbol(), QStringLiteral("rectangle.dashed"));

    choose(s.strip->selectionMenu(), s.strip->selectionMenuList(), QStringLiteral("椭圆选择"));
    EXPECT_EQ(s.model().markupTool(), MarkupTool::ellipticalSelection);
    // The choice has to arrive in the canvas as well as in the model, since it is the canvas that
    // works with the tool.
    EXPECT_EQ(s.image.canvas()->markupTool(), MarkupTool::ellipticalSelection);
    EXPECT_TRUE(s.strip->selectionMenu()->isHighlighted());
    EXPECT_EQ(s.strip->selectionMenu()->backingOpacity(), 0.14);
    EXPECT_EQ(s.strip->selectionMenu()->symbol(), QStringLiteral("circle.dashed"));

    click(s.strip->toolButton(MarkupTool::text));
    EXPECT_EQ(s.model().markupTool(), MarkupTool::text);
    EXPECT_FALSE(s.strip->selectionMenu()->isHighlighted());
    // The menu shows the chosen selection tool's icon while such a tool is active and returns to
    // the default one when another kind of tool takes over.
    EXPECT_EQ(s.strip->selectionMenu()->symbol(), QStringLiteral("rectangle.dashed"));
    EXPECT_TRUE(s.strip->toolButton(MarkupTool::text)->isHighlighted());
    // The backing of a plain tool button is slightly stronger than that of a drop-down, 0.16
    // against 0.14.
    EXPECT_EQ(s.strip->toolButton(MarkupTool::text)->backingOpacity(), 0.16);

    // Every tool lights exactly its own control; draw and note have none.
    for (MarkupTool tool : allMarkupTools()) {
        // Set through the model and not by a click, so the strip has to follow changes that did
        // not start in it.
        s.model().selectMarkupTool(tool);
        test::processPendingEvents();
        MarkupStripButton* own = nullptr;
        // The tools with ordinals 0 to 3 share the selection menu. This relies on the order of the
        // enum: a tool inserted before them would shift the range.
        if (ordinal(tool) <= 3)
            own = s.strip->selectionMenu();
        else if (tool == MarkupTool::line || tool == MarkupTool::arrow || tool == MarkupTool::rectangle
                 || tool == MarkupTool::ellipse)
            own = s.strip->shapeMenu();
        else if (tool == MarkupTool::signature)
            own = s.strip->signatureMenu();
        else
            own = s.strip->toolButton(tool);
        // Checks the unlit controls too, so a highlight left over from the previous tool fails.
        // For draw and note, `own` matches none of the listed controls and all must be dark.
        for (MarkupStripButton* control : highlightable(s.strip))
            EXPECT_EQ(control->isHighlighted(), control == own) << rawValue(tool).toStdString() << " "
                                                                  << control->toolTip().toStdString();
    }

    choose(s.strip->shapeMenu(), s.strip->shapeMenuList(), QStringLiteral("箭头"));
    EXPECT_EQ(s.image.canvas()->markupTool(), MarkupTool::arrow);
    choose(s.strip->signatureMenu(), s.strip->signatureMenuList(), QStringLiteral("绘制签名"));
    EXPECT_EQ(s.image.canvas()->markupTool(), MarkupTool::signature);
    EXPECT_TRUE(s.strip->signatureMenu()->isHighlighted());
}

TEST(MarkupToolbarView, MosaicAndBlurTurnTheLineStyleButtonIntoTheBrushButton)
{
    Strip s;
    // The same button object serves both roles, so the pointer stays good while its symbol,
    // tooltip and panel change with the tool.
    MarkupStripButton* button = s.strip->lineWidthMenu();
    EXPECT_EQ(button->toolTip(), QStringLiteral("线条样式"));
    click(button);
    EXPECT_TRUE(s.strip->isLineStylePresented());
    EXPECT_NE(shownPanel<LineStylePanel>(s.strip), nullptr);
    EXPECT_EQ(shownPanel<PrivacyBrushPanel>(s.strip), nullptr);
    // The popover's geometry is in screen coordinates, so the button's rectangle is converted to
    // them before the two are compared.
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_GE(s.strip->presentedPopover()->geometry().top(), anchor.bottom()) << "it opens under its button";
    QTest::keyClick(s.strip->presentedPopover(), Qt::Key_Escape);
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->isLineStylePresented());

    for (MarkupTool privacy : {MarkupTool::mosaic, MarkupTool::blur}) {
        click(s.strip->toolButton(privacy));
        EXPECT_EQ(button->symbol(), QStringLiteral("circle.dotted"));
        EXPECT_EQ(button->toolTip(), QStringLiteral("画笔设置"));
        click(button);
        ASSERT_NE(shownPanel<PrivacyBrushPanel>(s.strip), nullptr);
        // Closes the panel before the next round, which starts with a click on another tool.
        QTest::keyClick(s.strip->presentedPopover(), Qt::Key_Escape);
        test::processPendingEvents();
    }
    click(s.strip->toolButton(MarkupTool::sketch));
    EXPECT_EQ(button->toolTip(), QStringLiteral("线条样式"));
    EXPECT_TRUE(button->symbol().isEmpty()) << "the drawn line style face again";
}

TEST(MarkupToolbarView, PopoversEditTheCanvasAndOnlyOneIsOpenAtATime)
{
    Strip s;
    click(s.strip->imageAdjustmentsButton());
    EXPECT_TRUE(s.strip->isAdjustmentsPresented());
    auto* adjustments = shownPanel<ImageAdjustmentsPanel>(s.strip);
    ASSERT_NE(adjustments, nullptr);
    // The third slider is the saturation, so the order of sliders() matters here. Setting it by
    // code emits valueChanged just as dragging does, and the new value must reach the canvas
    // without any confirmation.
    adjustments->sliders()[2]->setValue(0);
    EXPECT_EQ(s.image.canvas()->imageAdjustments().saturation, 0);

    // The adjustments panel is still open at this point; opening another one has to close it
    // first.
    click(s.strip->fontMenu());
    EXPECT_FALSE(s.strip->isAdjustmentsPresented());
    EXPECT_TRUE(s.strip->isFormattingPresented());
    auto* format = shownPanel<TextFormattingPanel>(s.strip);
    ASSERT_NE(format, nullptr);
    click(format->boldToggle());
    EXPECT_TRUE(s.image.canvas()->markupStyle().isBold);
    EXPECT_TRUE(s.strip->isFormattingPresented()) << "a change keeps the panel open";
}

TEST(MarkupToolbarView, OpeningTheFillPaletteClosesTheStrokePalette)
{
    Strip s;
    // The argument picks the colour: false is the stroke, true is the fill.
    click(s.strip->colorMenu(false));
    EXPECT_TRUE(s.strip->isStrokePalettePresented());
    ASSERT_NE(qobject_cast<CompactColorPalette*>(s.strip->presentedPopover()), nullptr);

    click(s.strip->colorMenu(true));
    EXPECT_FALSE(s.strip->isStrokePalettePresented());
    EXPECT_TRUE(s.strip->isFillPalettePresented());
    auto* palette = qobject_cast<CompactColorPalette*>(s.strip->presentedPopover());
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->swatches()[12]->isSelected()) << "no fill marks the clear cell";

    // A cell sets the custom fill; the named fill stays.
    ColorSwatch* blue = palette->swatches()[5];
    click(blue);
    // A fill has two parts, a named colour and an optional custom one. The click leaves the named
    // one at clear, and the effective colour takes the custom one when it is set. The checks
    // follow that result through the model, the canvas and the strip's binding.
    EXPECT_EQ(s.model().markupStyle().fillColor, MarkupColor::clear);
    ASSERT_TRUE(s.model().markupStyle().customFillColor);
    EXPECT_TRUE(colorsMatch(*s.model().markupStyle().customFillColor, blue->color()));
    EXPECT_TRUE(colorsMatch(s.image.canvas()->markupStyle().effectiveFillColor(), blue->color()));
    EXPECT_TRUE(colorsMatch(s.strip->nsColorBinding(true).get(), blue->color()));
    EXPECT_TRUE(s.strip->isFillPalettePresented());

    // A second click on the palette's own button closes it and does not open it again.
    click(s.strip->colorMenu(true));
    EXPECT_FALSE(s.strip->isFillPalettePresented());
    EXPECT_FALSE(s.strip->isStrokePalettePresented());
    EXPECT_EQ(s.strip->presentedPopover(), nullptr);
}

TEST(MarkupToolbarView, ShowColoursClosesThePaletteAndTheDialogWritesTheSameColour)
{
    Strip s;
    click(s.strip->colorMenu(false));
    auto* palette = qobject_cast<CompactColorPalette*>(s.strip->presentedPopover());
    ASSERT_NE(palette, nullptr);
    click(palette->showColorsButton());
    EXPECT_FALSE(s.strip->isStrokePalettePresented());
    QColorDialog* dialog = nullptr;
    // The dialog is fetched anew on each try, since it may not exist yet on the first. The ASSERT
    // guards the uses of the pointer below.
    ASSERT_TRUE(test::waitUntil([&] {
        dialog = ColorPanelController::shared().panel();
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(colorsMatch(dialog->currentColor(), s.model().markupStyle().effectiveStrokeColor()));
    // Changing the current colour is enough; the dialog is not accepted. As with the fill, the
    // named stroke stays red and the new colour goes into the custom one.
    dialog->setCurrentColor(QColor(0, 200, 100));
    EXPECT_EQ(s.model().markupStyle().strokeColor, MarkupColor::red);
    EXPECT_EQ(s.image.canvas()->markupStyle().customStrokeColor, QColor(0, 200, 100));
    // The dialog belongs to the shared controller and not to `s`, so it would stay open for the
    // tests after this one.
    dialog->hide();
}

TEST(MarkupToolbarView, TheDescriptionIsADraftUntilDone)
{
    Strip s;
    // Gives the model a stored text, so that a dropped draft can be told from an empty
    // description.
    s.model().updateImageDescription(QStringLiteral("海边"));
    click(s.strip->imageDescriptionButton());
    ASSERT_TRUE(s.strip->isDescriptionPresented());
    auto* panel = shownPanel<ImageDescriptionPanel>(s.strip);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->editor()->toPlainText(), QStringLiteral("海边"));
    // Focus may arrive after the click has been handled, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return s.strip->isDescriptionFocused(); })) << "the editor takes the focus";
    typeChinese(panel->editor(), QStringLiteral("的日落"));
    // The typed text is added behind the stored one and is so far just in the strip's draft; the
    // model is checked after the cancel.
    EXPECT_EQ(s.strip->descriptionDraft(), QStringLiteral("海边的日落"));

    // Cancel, Escape and a click outside all drop the draft.
    click(panel->cancelButton());
    EXPECT_FALSE(s.strip->isDescriptionPresented());
    EXPECT_EQ(s.model().currentImageDescription(), QStringLiteral("海边"));

    click(s.strip->imageDescriptionButton());
    // Looked up again after each opening, because the pointer from the previous popover may no
    // longer be valid.
    panel = shownPanel<ImageDescriptionPanel>(s.strip);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->editor()->toPlainText(), QStringLiteral("海边")) << "not the abandoned draft";
    QTest::keyClicks(panel->editor(), QStringLiteral("X"));
    // Sent to the editor, which has the focus, and still has to close the whole popover.
    QTest::keyClick(panel->editor(), Qt::Key_Escape);
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->isDescriptionPresented());
    EXPECT_EQ(s.model().currentImageDescription(), QStringLiteral("海边"));

    click(s.strip->imageDescriptionButton());
    panel = shownPanel<ImageDescriptionPanel>(s.strip);
    ASSERT_NE(panel, nullptr);
    QTest::keyClicks(panel->editor(), QStringLiteral("Y"));
    // The point is relative to the popover's top left corner, so (-40, -40) lies outside it. The
    // popover receives such presses while it is open.
    QTest::mouseClick(s.strip->presentedPopover(), Qt::LeftButton, {}, QPoint(-40, -40));
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->isDescriptionPresented());
    EXPECT_EQ(s.model().currentImageDescription(), QStringLiteral("海边"));

    // Done keeps it; Shift+Return in the editor is a new line, Return is done.
    click(s.strip->imageDescriptionButton());
    panel = shownPanel<ImageDescriptionPanel>(s.strip);
    ASSERT_NE(panel, nullptr);
    QTest::keyClick(panel->editor(), Qt::Key_Return, Qt::ShiftModifier);
    // The line break must not count as done, or the text typed next would have no open editor.
    EXPECT_TRUE(s.strip->isDescriptionPresented());
    typeChinese(panel->editor(), QStringLiteral("夕阳"));
    QTest::keyClick(panel->editor(), Qt::Key_Return);
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->isDescriptionPresented());
    // The break stands between the old and the new text, which shows that editing started at the
    // end of the stored description.
    EXPECT_EQ(s.model().currentImageDescription(), QStringLiteral("海边\n夕阳"));

    click(s.strip->imageDescriptionButton());
    panel = shownPanel<ImageDescriptionPanel>(s.strip);
    ASSERT_NE(panel, nullptr);
    // Text set by code must reach the draft too, not just typed keys.
    panel->editor()->setPlainText(QStringLiteral("港口"));
    click(panel->doneButton());
    EXPECT_EQ(s.model().currentImageDescription(), QStringLiteral("港口"));
}

TEST(MarkupToolbarView, TheImageSizeButtonShowsTheSheetOnTheWindow)
{
    Strip s;
    // Despite its name, fillPresetMenu() is the button that opens the image size sheet.
    click(s.strip->fillPresetMenu());
    ASSERT_TRUE(s.strip->isImageSizePresented());
    auto* sheet = qobject_cast<ImageSizeEditorView*>(s.strip->imageSizeSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The parent is the window and not the strip, so the sheet is modal to the whole window,
    // viewer included.
    EXPECT_EQ(sheet->parentWidget(), &s.window);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->originalWidth(), 160);
    sheet->reject();
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->isImageSizePresented());
    // After the close the strip must not keep a pointer to the old sheet.
    EXPECT_EQ(s.strip->imageSizeSheet(), nullptr);
}

TEST(MarkupToolbarView, AClickThatClosesAPopoverStillReachesTheOtherControlItLandedOn)
{
    Strip s;
    // While a popover is up, the window system hands it every press, wherever it lands.
    const auto pressThroughPopover = [&](QWidget* target) {
        Popover* popover = s.strip->presentedPopover();
        ASSERT_NE(popover, nullptr);
        // The press is aimed at the target's centre on screen but expressed in the popover's
        // coordinates, usually outside its rectangle. The popover has to work out for itself what
        // lies under it.
        const QPoint global = target->mapToGlobal(target->rect().center());
        QTest::mouseClick(popover, Qt::LeftButton, {}, popover->mapFromGlobal(global));
        test::processPendingEvents();
    };
    click(s.strip->colorMenu(false));
    // The press does two things: it closes the stroke palette and then acts as a click on the fill
    // button.
    pressThroughPopover(s.strip->colorMenu(true));
    EXPECT_FALSE(s.strip->isStrokePalettePresented());
    EXPECT_TRUE(s.strip->isFillPalettePresented()) << "one click from one palette to the other";

    // If this press were passed on as well, the button would see a closed palette and open it
    // again at once.
    pressThroughPopover(s.strip->colorMenu(true));
    EXPECT_FALSE(s.strip->isFillPalettePresented()) << "its own button only closes it";
    EXPECT_EQ(s.strip->presentedPopover(), nullptr);

    click(s.strip->imageAdjustmentsButton());
    // The same passing on works for a plain tool button, which selects its tool.
    pressThroughPopover(s.strip->toolButton(MarkupTool::blur));
    EXPECT_FALSE(s.strip->isAdjustmentsPresented());
    EXPECT_EQ(s.model().markupTool(), MarkupTool::blur);

    click(s.strip->fontMenu());
    // The viewer lies below the strip. The tool is still blur here, and the press must not leave a
    // markup item on the canvas.
    pressThroughPopover(&s.image.viewer);
    EXPECT_FALSE(s.strip->isFormattingPresented());
    EXPECT_TRUE(s.image.canvas()->markupItems().isEmpty()) << "a click outside the strip only closes";
}

TEST(MarkupToolbarView, ItemsThatDoNotFitANarrowWindowStayReachableFromTheOverflowMenu)
{
    Strip s;
    // Hidden items stay in the layout, so visibility is what tells them apart. The overflow button
    // is included here, unlike in the order test.
    const auto shownItems = [&] {
        QList<QWidget*> items;
        for (int i = 0; i < s.strip->layout()->count(); ++i)
            if (QWidget* widget = s.strip->layout()->itemAt(i)->widget(); widget && widget->isVisible())
                items << widget;
        return items;
    };
    // Leaves the menu open on return, so the caller can go on to click one of its entries.
    const auto overflowEntries = [&] {
        click(s.strip->overflowButton());
        EXPECT_TRUE(test::waitUntil([&] { return s.strip->overflowList()->isVisible(); }));
        QStringList entries;
        for (QAction* action : s.strip->overflowList()->actions())
            if (!action->isSeparator())
                entries << action->text();
        return entries;
    };

    // Margins of 17 leave room up to 623. The items through the stroke colour end at 570 plus the
    // separators; the fill button with its gap needs 60 more and would end past 630, so the fill
    // and what follows it move to the menu.
    s.window.resize(640, 500);
    test::processPendingEvents();
    ASSERT_EQ(s.strip->width(), 640);
    const QList<QWidget*> items = shownItems();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.last(), s.strip->overflowButton());
    EXPECT_EQ(items.first()->x(), 17);
    EXPECT_LE(items.last()->geometry().right() + 1, 640 - 17) << "nothing is cut";
    for (int i = 1; i < items.size(); ++i)
        EXPECT_EQ(items[i]->x() - items[i - 1]->geometry().right() - 1, 12) << "nothing touches, " << i;
    EXPECT_EQ(s.strip->fontMenu()->size(), QSize(52, 27)) << "no control is squeezed";

    EXPECT_EQ(overflowEntries(), (QStringList{"填充颜色", "文字格式", "图像描述"}));
    QMenu* list = s.strip->overflowList();
    // Index 1 is the text format: the second entry in the list just checked, with no separator
    // before it.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(list->actions()[1]).center());
    test::processPendingEvents();
    ASSERT_TRUE(s.strip->isFormattingPresented());
    // The font button is hidden at this width, so the popover needs a visible anchor.
    EXPECT_EQ(s.strip->presentedPopover()->anchor(), s.strip->overflowButton()) << "opens under the menu's button";
    s.strip->presentedPopover()->close();
    test::processPendingEvents();

    // Narrower still, a drop-down menu becomes a submenu.
    s.strip->setFixedWidth(300);
    test::processPendingEvents();
    const QStringList entries = overflowEntries();
    ASSERT_TRUE(entries.contains(QStringLiteral("形状"))) << entries.join(' ').toStdString();
    // The submenu is found by its own action and not by its text; that menu action is how a QMenu
    // stands inside another menu.
    QAction* shapes = list->actions()[list->actions().indexOf(s.strip->shapeMenuList()->menuAction())];
    QTest::mouseClick(list, Qt::LeftButton, {}, list->actionGeometry(shapes).center());
    ASSERT_TRUE(test::waitUntil([&] { return s.strip->shapeMenuList()->isVisible(); }));
    QMenu* shapeList = s.strip->shapeMenuList();
    // The second shape is the arrow. Choosing it here must have the same effect as choosing it
    // from the strip's own drop-down.
    QTest::mouseClick(shapeList, Qt::LeftButton, {}, shapeList->actionGeometry(shapeList->actions()[1]).center());
    test::processPendingEvents();
    EXPECT_EQ(s.model().markupTool(), MarkupTool::arrow);

    // setFixedWidth(300) set both the minimum and the maximum. Both must be released, or the strip
    // would stay 300 wide in the 900 window and the overflow button would remain.
    s.strip->setMinimumWidth(0);
    s.strip->setMaximumWidth(QWIDGETSIZE_MAX);
    s.window.resize(900, 500);
    test::processPendingEvents();
    EXPECT_FALSE(s.strip->overflowButton()->isVisible());
    EXPECT_TRUE(s.strip->imageDescriptionButton()->isVisible()) << "a wide window gives every item back";
}
