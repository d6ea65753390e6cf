// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/ImageAdjustmentsPanel.h"
#include "panels/LineStylePanel.h"
#include "panels/LineWidthRow.h"
#include "panels/PanelToggleButton.h"
#include "panels/PrivacyBrushPanel.h"
#include "panels/TextFormattingPanel.h"
#include "panels/ShownImage.h"
#include "support/QtPrinting.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Drives the style and adjustment panels with real mouse and key events and checks that each
// choice reaches the document model and, where an image is shown, its canvas. A test builds the
// model or ShownImage first and the panel after it, so that the panel, which works on a pointer to
// the model, is destroyed first. Model and canvas values are read straight after the input, while
// check marks, labels and enabled states are mostly read after processPendingEvents, because the
// panels catch up a turn later. A null widget given to click fails the test but ends just the
// helper, so the calling test runs on.
void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

// Builds a panel on the given model, shows it and waits until its window is exposed, so that
// clicks and focus changes work from the first line of the test. The check is an EXPECT because
// the ASSERT macros return from the function they stand in, which a constructor does not allow.
// Declare it after the model it points to.
template <typename Panel>
struct Shown {
    Panel panel;
    explicit Shown(DocumentModel* document)
        : panel(document)
    {
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
};
} // namespace

TEST(LineStylePanel, EveryControlWritesTheModelAndRestylesTheSelectedItem)
{
    test::ShownImage image;
    // The rectangle is selected, so each later change of style must reach three places: the model,
    // the canvas default and this item.
    image.addSelectedRectangle();
    Shown<LineStylePanel> shown(&image.model);
    LineStylePanel& panel = shown.panel;

    // An ASSERT, since the rows are indexed below and a shorter list would be read past its end.
    ASSERT_EQ(panel.lineWidthRows().size(), 5);
    click(panel.lineWidthRows()[3]);
    EXPECT_EQ(image.model.markupStyle().lineWidth, 5);
    EXPECT_EQ(image.canvas()->markupStyle().lineWidth, 5);
    EXPECT_EQ(image.canvas()->markupItems().last().style.lineWidth, 5) << "the selected item takes the style";
    test::processPendingEvents(); // the panel follows the model on the next turn
    // Comparing both sides for each row checks two things at once: the row of width 5 has the
    // mark, and the row that had it before has lost it.
    for (LineWidthRow* row : panel.lineWidthRows())
        EXPECT_EQ(row->showsCheckmark(), row->lineWidth() == 5);

    click(panel.dashButton(MarkupDashStyle::dashed));
    click(panel.arrowAtStartButton());
    click(panel.shadowButton());
    const MarkupStyle& style = image.canvas()->markupItems().last().style;
    EXPECT_EQ(style.dashStyle, MarkupDashStyle::dashed);
    EXPECT_TRUE(style.arrowAtStart);
    // The two arrow ends are separate options, so switching on the start must leave the end as it
    // was.
    EXPECT_FALSE(style.arrowAtEnd);
    EXPECT_TRUE(style.hasShadow);
    test::processPendingEvents(); // the panel follows the model on the next turn
    // The dash buttons exclude each other: choosing dashed has to release solid, unlike the shadow
    // button, which switches on and off by itself.
    EXPECT_TRUE(panel.dashButton(MarkupDashStyle::dashed)->isOn());
    EXPECT_FALSE(panel.dashButton(MarkupDashStyle::solid)->isOn());
    EXPECT_TRUE(panel.shadowButton()->isOn());
    click(panel.shadowButton());
    EXPECT_FALSE(image.model.markupStyle().hasShadow) << "a second click turns the option off";
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_FALSE(panel.shadowButton()->isOn());
    // The five steps are the width, the dashes, the start arrow, the shadow on and the shadow off.
    // Adding the rectangle at the start must not count as one.
    EXPECT_EQ(image.canvas()->markupUndoStack().size(), 5) << "one undo step per change";
}

TEST(LineStylePanel, AWidthNotOfferedChecksNoRowAndNoBarIsThinnerThanOnePoint)
{
    DocumentModel model;
    MarkupStyle style;
    // A width of 4 is valid in the model but has no row of its own. It is set before the panel is
    // made, so the rows must show the right state from construction, without an event turn.
    style.lineWidth = 4;
    model.setMarkupStyle(style);
    LineStylePanel panel(&model);
    for (LineWidthRow* row : panel.lineWidthRows()) {
        EXPECT_FALSE(row->showsCheckmark());
        // The bar is as high as the line is wide, with 1 as the floor: a row of width 5 has a bar
        // of 5, and a width under 1 would still be drawn 1 high.
        EXPECT_EQ(row->barHeight(), std::max(row->lineWidth(), 1.0));
        EXPECT_EQ(row->size(), LineWidthRow::rowSize);
    }
    EXPECT_EQ(panel.lineWidthRows().first()->barHeight(), 1);
    // Without a canvas the model still keeps the choice.
    QTest::mouseClick(panel.lineWidthRows()[4], Qt::LeftButton);
    EXPECT_EQ(model.markupStyle().lineWidth, 8);
}

TEST(PrivacyBrushPanel, HeadersShowTheWholeSizeAndTheSoftnessInPercent)
{
    struct Case {
        double value;
        const char* text;
    };
    // The size is cut, not rounded: 24.9 gives 24 and 8.5 gives 8.
    for (const Case& c : {Case{24, "24"}, Case{24.9, "24"}, Case{160, "160"}, Case{8.5, "8"}})
        EXPECT_EQ(PrivacyBrushPanel::brushSizeText(c.value), QString::fromLatin1(c.text)) << c.value;
    // The softness is a fraction turned into percent and rounded to the nearest whole number,
    // halves upwards: 0.125 is 12.5 percent and reads 13%.
    for (const Case& c : {Case{0, "0%"}, Case{0.05, "5%"}, Case{1, "100%"}, Case{0.125, "13%"}, Case{0.35, "35%"}})
        EXPECT_EQ(PrivacyBrushPanel::edgeSoftnessText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(PrivacyBrushPanel, SlidersWriteTheBrushAtEveryStepAndFollowTheModel)
{
    test::ShownImage image;
    // The blur tool is chosen before the panel is built, so the panel starts out with the tool
    // already in place.
    image.model.selectMarkupTool(MarkupTool::blur);
    Shown<PrivacyBrushPanel> shown(&image.model);
    PrivacyBrushPanel& panel = shown.panel;
    EXPECT_EQ(panel.brushSizeValue()->text(), QStringLiteral("24"));
    EXPECT_EQ(panel.brushSizeSlider()->minimum(), 8);
    EXPECT_EQ(panel.brushSizeSlider()->maximum(), 160);
    EXPECT_EQ(panel.brushSizeSlider()->accessibleName(), QStringLiteral("画笔大小"));

    panel.brushSizeSlider()->setFocus();
    // One arrow key is one step of the size slider, 24 to 25. Model and canvas must both have the
    // new value at once, with no event turn in between.
    QTest::keyClick(panel.brushSizeSlider(), Qt::Key_Right);
    EXPECT_EQ(image.model.markupStyle().privacyBrushSize, 25);
    EXPECT_EQ(image.canvas()->markupStyle().privacyBrushSize, 25);
    // End jumps to the maximum, so this covers a large change in one move as well as the upper
    // limit of 160.
    QTest::keyClick(panel.brushSizeSlider(), Qt::Key_End);
    EXPECT_EQ(image.canvas()->markupStyle().privacyBrushSize, 160);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.brushSizeValue()->text(), QStringLiteral("160"));

    // The softness starts at 0 and one key step adds 0.05, which the header shows as 5%.
    QTest::keyClick(panel.edgeSoftnessSlider(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(image.canvas()->markupStyle().privacyEdgeSoftness, 0.05);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.edgeSoftnessValue()->text(), QStringLiteral("5%"));
    QTest::keyClick(panel.edgeSoftnessSlider(), Qt::Key_End);
    EXPECT_EQ(image.canvas()->markupStyle().privacyEdgeSoftness, 1);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.edgeSoftnessValue()->text(), QStringLiteral("100%"));

    // A change made without the panel has to move the slider too. The whole style is copied first,
    // because setMarkupStyle replaces all of it and the softness set above should stay.
    MarkupStyle fromElsewhere = image.model.markupStyle();
    fromElsewhere.privacyBrushSize = 60;
    image.model.setMarkupStyle(fromElsewhere);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.brushSizeSlider()->value(), 60);
    EXPECT_EQ(panel.brushSizeValue()->text(), QStringLiteral("60"));
}

TEST(TextFormattingPanel, TheSizeFieldTakesOnlyWholeNumbersInRange)
{
    test::ShownImage image;
    Shown<TextFormattingPanel> shown(&image.model);
    QLineEdit* field = shown.panel.fontSizeField();
    EXPECT_EQ(field->text(), QStringLiteral("24"));
    // What is typed, the size the model should then hold, and the text the field should then show.
    // A stored value of 24 doubles as the mark for input that is ignored.
    struct Case {
        QString typed;
        double stored;
        QString shown;
    };
    // Text that is not a plain number is ignored: letters, an empty field, spaces at either end,
    // commas and nan. Numbers outside 8 to 144 are pulled to the nearer limit, so 500 and the
    // overflowing 1e999 give 144, while 3 and -5 give 8. A fraction is stored as typed and rounded
    // for display alone: 12.5 is kept as 12.5 and shown as 13.
    const QList<Case> cases{
        {QStringLiteral("abc"), 24, QStringLiteral("24")},   {QStringLiteral(" 30"), 24, QStringLiteral("24")},
        {QString(), 24, QStringLiteral("24")},               {QStringLiteral("30 "), 24, QStringLiteral("24")},
        {QStringLiteral("1,000"), 24, QStringLiteral("24")}, {QStringLiteral("12,5"), 24, QStringLiteral("24")},
        {QStringLiteral("nan"), 24, QStringLiteral("24")},   {QStringLiteral("500"), 144, QStringLiteral("144")},
        {QStringLiteral("3"), 8, QStringLiteral("8")},       {QStringLiteral("12.6"), 12.6, QStringLiteral("13")},
        {QStringLiteral("12.5"), 12.5, QStringLiteral("13")}, {QStringLiteral("1e2"), 100, QStringLiteral("100")},
        {QStringLiteral("1e999"), 144, QStringLiteral("144")}, {QStringLiteral("-5"), 8, QStringLiteral("8")},
    };
    // Carries the model's size from case to case, because all cases share one panel. The ignored
    // inputs come first in the list, so it stays 24 until 500 raises it to 144.
    double expected = 24;
    for (const Case& c : cases) {
        // The previous case's value stays when this one is ignored.
        if (c.stored != 24)
            expected = c.stored;
        field->setFocus();
        field->selectAll();
        // The field is emptied by a key of its own, since the case with nothing to type sends no
        // further keys and would otherwise leave the old number in place.
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(image.model.markupStyle().fontSize, expected) << c.typed.toStdString();
        EXPECT_EQ(image.canvas()->markupStyle().fontSize, expected) << c.typed.toStdString();
        if (c.stored != 24)
            EXPECT_EQ(field->text(), c.shown) << c.typed.toStdString();
        else
            EXPECT_EQ(field->text(), FontSizeTextBinding(&image.model).get()) << c.typed.toStdString();
    }
}

TEST(TextFormattingPanel, ATypedSizeIsTakenBeforeAnyOtherControlActsOrThePanelCloses)
{
    struct Case {
        const char* name;
        // Picks the widget to click once the panel exists. An empty function means that the panel
        // is hidden instead.
        std::function<QWidget*(TextFormattingPanel&)> control;
        QString typed;
        double size;
    };
    // The size counts as typed without Return being pressed. Step up shows why the order matters:
    // 40 must be stored first and then raised to 41, whereas a step from the old 24 would give 25.
    // Limits and ignored text work as with Return, so 500 gives 144, 3 gives 8 and abc leaves 24.
    const QList<Case> cases{
        {"bold", [](TextFormattingPanel& p) { return p.boldToggle(); }, "36", 36},
        {"alignment", [](TextFormattingPanel& p) { return p.alignmentButtons()[0]; }, "500", 144},
        {"step up", [](TextFormattingPanel& p) { return p.stepUpButton(); }, "40", 41},
        {"colour", [](TextFormattingPanel& p) { return p.colorButton(); }, "3", 8},
        {"letters", [](TextFormattingPanel& p) { return p.italicToggle(); }, "abc", 24},
        {"closing", nullptr, "12.6", 12.6},
    };
    for (const Case& c : cases) {
        // Each case gets its own image and panel, so the size starts at 24 again and the abc case
        // has a known value to keep.
        test::ShownImage image;
        Shown<TextFormattingPanel> shown(&image.model);
        QLineEdit* field = shown.panel.fontSizeField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        // The case is about an edit still in progress, so it means nothing unless the field really
        // has the focus here.
        ASSERT_TRUE(field->hasFocus()) << c.name;
        if (c.control)
            click(c.control(shown.panel));
        else
            shown.panel.hide();
        EXPECT_EQ(image.model.markupStyle().fontSize, c.size) << c.name;
        EXPECT_EQ(image.canvas()->markupStyle().fontSize, c.size) << c.name;
        test::processPendingEvents(); // the panel follows the model on the next turn
        EXPECT_EQ(field->text(), FontSizeTextBinding(&image.model).get()) << c.name;
        // Closes the colour menu in case the click on the colour button has opened it, so that no
        // popup stays up to take the events of the next case.
        shown.panel.colorMenu()->close();
    }
    test::ShownImage image;
    Shown<TextFormattingPanel> shown(&image.model);
    // The size comes through the binding and nothing is typed. The field shows whole numbers, so
    // if the click on bold stored the field's text, the 12.6 would be lost.
    FontSizeTextBinding(&image.model).set(QStringLiteral("12.6"));
    click(shown.panel.boldToggle());
    EXPECT_EQ(image.model.markupStyle().fontSize, 12.6) << "the shown, rounded size is not taken back";
    EXPECT_TRUE(image.model.markupStyle().isBold);
}

TEST(TextFormattingPanel, FamilyColourTogglesAlignmentAndStepperWriteTheStyle)
{
    test::ShownImage image;
    image.addSelectedRectangle();
    MarkupStyle custom = image.model.markupStyle();
    // A custom colour is in place first, so that choosing a named one below has something to
    // clear.
    custom.customStrokeColor = QColor(10, 20, 30);
    image.model.setMarkupStyle(custom);
    Shown<TextFormattingPanel> shown(&image.model);
    TextFormattingPanel& panel = shown.panel;

    ASSERT_EQ(panel.familyPicker()->count(), 5);
    EXPECT_EQ(panel.familyPicker()->currentText(), QStringLiteral("Helvetica"));
    panel.familyPicker()->setFocus();
    // The Down key moves the picker from Helvetica to the next family, Arial.
    QTest::keyClick(panel.familyPicker(), Qt::Key_Down);
    EXPECT_EQ(image.canvas()->markupStyle().fontFamily, QStringLiteral("Arial"));

    QStringList colourNames;
    for (QAction* action : panel.colorMenu()->actions())
        colourNames << action->text();
    EXPECT_EQ(colourNames, (QStringList{"黑色", "白色", "红色", "橙色", "黄色", "绿色", "蓝色", "紫色"}));
    // Entry 6, counted from zero, is the blue one in the list checked above. The selected
    // rectangle must change its stroke as well, even though this panel is about text.
    panel.colorMenu()->actions()[6]->trigger();
    EXPECT_EQ(image.model.markupStyle().strokeColor, MarkupColor::blue);
    EXPECT_FALSE(image.model.markupStyle().customStrokeColor) << "a named colour replaces the custom one";
    EXPECT_EQ(image.canvas()->markupItems().last().style.strokeColor, MarkupColor::blue);

    click(panel.boldToggle());
    click(panel.underlineToggle());
    EXPECT_TRUE(image.canvas()->markupStyle().isBold);
    EXPECT_FALSE(image.canvas()->markupStyle().isItalic);
    EXPECT_TRUE(image.canvas()->markupStyle().isUnderlined);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_TRUE(panel.boldToggle()->isOn());
    EXPECT_EQ(panel.boldToggle()->size(), PanelToggleButton::formatBox);

    ASSERT_EQ(panel.alignmentButtons().size(), 4);
    EXPECT_TRUE(panel.alignmentButtons()[1]->isOn()) << "centred by default";
    // The position of the button is the value stored as textAlignment: button 2 stores 2 and
    // button 3 stores 3.
    click(panel.alignmentButtons()[2]);
    EXPECT_EQ(image.canvas()->markupStyle().textAlignment, 2);
    click(panel.alignmentButtons()[3]);
    EXPECT_EQ(image.canvas()->markupStyle().textAlignment, 3);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_TRUE(panel.alignmentButtons()[3]->isOn());
    EXPECT_FALSE(panel.alignmentButtons()[2]->isOn());

    click(panel.stepUpButton());
    EXPECT_EQ(image.canvas()->markupStyle().fontSize, 25);
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.fontSizeField()->text(), QStringLiteral("25"));
    // 144 is the upper limit, so stepping up has to be switched off once the panel has caught up,
    // while stepping down still works and gives 143.
    FontSizeTextBinding(&image.model).set(QStringLiteral("144"));
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_FALSE(panel.stepUpButton()->isEnabled());
    click(panel.stepDownButton());
    EXPECT_EQ(image.model.markupStyle().fontSize, 143);
}

TEST(ImageAdjustmentsPanel, SlidersAdjustTheCanvasLiveAndAnUnchangedValueLeavesItAlone)
{
    test::ShownImage image;
    Shown<ImageAdjustmentsPanel> shown(&image.model);
    ImageAdjustmentsPanel& panel = shown.panel;
    ASSERT_EQ(panel.sliders().size(), 3);
    EXPECT_EQ(panel.valueLabels()[1]->text(), QStringLiteral("1.00"));

    // The generation rises when the canvas processes its image again, so comparing it before and
    // after a change tells whether work was done.
    const quint64 before = image.canvas()->processingGeneration();
    // The sliders count in thousandths: 250 stands for 0.25, and 1000 for 1.00.
    panel.sliders()[0]->setValue(250);
    EXPECT_DOUBLE_EQ(image.model.imageAdjustments().brightness, 0.25);
    EXPECT_DOUBLE_EQ(image.canvas()->imageAdjustments().brightness, 0.25);
    EXPECT_GT(image.canvas()->processingGeneration(), before) << "the canvas redoes its image";
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.valueLabels()[0]->text(), QStringLiteral("0.25"));
    EXPECT_TRUE(image.model.editedURLs().contains(image.url)) << "adjusting makes the file edited";

    // Moving contrast to the value the canvas already holds.
    image.canvas()->setImageAdjustments({0.25, 1.5, 1});
    // The canvas has just been given contrast 1.5 directly, while the model still holds 1. Moving
    // the slider to 1500 therefore changes the model but asks the canvas for what it already has,
    // and the generation must stand still.
    const quint64 held = image.canvas()->processingGeneration();
    panel.sliders()[1]->setValue(1500);
    EXPECT_DOUBLE_EQ(image.model.imageAdjustments().contrast, 1.5);
    EXPECT_EQ(image.canvas()->processingGeneration(), held) << "no difference, no new image";

    click(panel.resetButton());
    EXPECT_EQ(image.model.imageAdjustments(), ImageAdjustments());
    EXPECT_EQ(image.canvas()->imageAdjustments(), ImageAdjustments());
    // Going back to neutral values takes the file out of the edited ones, since the adjustments
    // were the one change made to it.
    EXPECT_FALSE(image.model.editedURLs().contains(image.url));
    test::processPendingEvents(); // the panel follows the model on the next turn
    EXPECT_EQ(panel.sliders()[0]->value(), 0);

    // Everything is neutral from here on: a second reset and a third slider set to 1000, its
    // neutral value, must both leave the image alone.
    const quint64 neutral = image.canvas()->processingGeneration();
    click(panel.resetButton());
    panel.sliders()[2]->setValue(1000);
    EXPECT_EQ(image.canvas()->processingGeneration(), neutral) << "nothing changed, nothing redone";
}

TEST(TextFormattingPanel, APanelDestroyedWhileItsSizeIsTypedTakesNothing)
{
    test::ShownImage image;
    const double before = image.model.markupStyle().fontSize;
    // Created with new instead of in Shown, so that it can be destroyed while the edit is still
    // open. Hiding a panel takes the typed size, but destroying it must not. The base class
    // removes the child widgets after the panel's own destructor has run, so a focus change
    // arriving then must not reach code of the panel.
    auto* panel = new TextFormattingPanel(&image.model);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QLineEdit* field = panel->fontSizeField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("36"));
    ASSERT_TRUE(field->hasFocus());
    // The field loses its focus only once the panel's own part is gone.
    delete panel;
    EXPECT_EQ(image.model.markupStyle().fontSize, before);
}
