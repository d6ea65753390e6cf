// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupBounds.h"
#include "markup/MarkupClipboard.h"
#include "markup/MarkupHitTesting.h"
#include "markup/TextMarkupClipboardPayload.h"
#include "viewers/image/ZoomableImageView.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace quillet;

namespace {
// A 200 × 100 image fitted into a 400 × 400 canvas: scale 2, the image spans y 100…300.
class Canvas : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so edits do not carry over between tests. Most
    // tests leave the view hidden and send events straight to it; those that need real keys or
    // resize events show it first.
    ZoomableImageView view;
    int changes = 0;
    // Styles the view announces when an item is selected or its style changes by dragging.
    QList<MarkupStyle> reportedStyles;

    void SetUp() override
    {
        view.resize(400, 400);
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::gray);
        view.setImage(image);
        view.recomputeFit();
        view.setMarkupEnabled(true);
        // The callbacks come after the set-up, so a test starts with no changes and no styles
        // reported.
        view.setOnMarkupChanged([this] { ++changes; });
        view.setOnMarkupStyleSelected([this](const MarkupStyle& style) { reportedStyles.append(style); });
    }

    // Image coordinates start at the image's centre. At scale 2 in this canvas (0, 0) lands on
    // (200, 200) and (10, 5) on (220, 210).
    QPointF onScreen(QPointF imagePoint) const
    {
        return view.canvasGeometry().imageToView().map(imagePoint);
    }
    // Names the left button as the cause, which suits presses, releases and double clicks. Moves
    // go through moveTo(), as no button causes them.
    void send(QEvent::Type type, QPointF viewPoint, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, viewPoint, view.mapToGlobal(viewPoint), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void pressAt(QPointF viewPoint) { send(QEvent::MouseButtonPress, viewPoint, Qt::LeftButton); }
    void moveTo(QPointF viewPoint)
    {
        QMouseEvent event(QEvent::MouseMove, viewPoint, view.mapToGlobal(viewPoint), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void releaseAt(QPointF viewPoint) { send(QEvent::MouseButtonRelease, viewPoint, Qt::NoButton); }
    // Press at `from`, `steps` drag events evenly on the way to `to`, release there (image space).
    void drag(QPointF from, QPointF to, int steps)
    {
        pressAt(onScreen(from));
        // Starts at 1 because the press already stands at `from`. The last step lands on `to`, and
        // with 0 steps nothing moves and nothing is divided.
        for (int i = 1; i <= steps; ++i)
            moveTo(onScreen(from + (to - from) * double(i) / steps));
        releaseAt(onScreen(to));
    }
    void click(QPointF imagePoint) { drag(imagePoint, imagePoint, 0); }
    void doubleClick(QPointF imagePoint)
    {
        // A double click arrives as press, release, double click, release, so the view sees an
        // ordinary click first and has to cope with it.
        click(imagePoint);
        send(QEvent::MouseButtonDblClick, onScreen(imagePoint), Qt::LeftButton);
        releaseAt(onScreen(imagePoint));
    }
    static MarkupItem itemOf(MarkupItemKind kind, QList<QPointF> points, QString text = {})
    {
        MarkupItem item;
        item.kind = kind;
        item.points = std::move(points);
        item.text = std::move(text);
        return item;
    }
    // Goes through setMarkupItems(), which neither takes an undo snapshot nor reports a change, so
    // the tests can count from their first gesture.
    void addItem(MarkupItem item)
    {
        QList<MarkupItem> items = view.markupItems();
        items.append(std::move(item));
        view.setMarkupItems(items);
    }
};
} // namespace

TEST_F(Canvas, StrokesGrowByOnePointPerDragWhileShapesKeepTwo)
{
    // `drags` is the number of move events and `points` what the finished item has to hold.
    struct Case {
        MarkupTool tool;
        int drags;
        qsizetype points;
        MarkupItemKind kind;
    };
    const Case cases[] = {
        {MarkupTool::sketch, 50, 51, MarkupItemKind::sketch},
        {MarkupTool::draw, 50, 51, MarkupItemKind::draw},
        {MarkupTool::signature, 50, 51, MarkupItemKind::signature},
        {MarkupTool::mosaic, 50, 51, MarkupItemKind::mosaic},
        {MarkupTool::blur, 50, 51, MarkupItemKind::blur},
        {MarkupTool::line, 50, 2, MarkupItemKind::line},
        {MarkupTool::arrow, 50, 2, MarkupItemKind::arrow},
        {MarkupTool::rectangle, 50, 2, MarkupItemKind::rectangle},
        {MarkupTool::ellipse, 50, 2, MarkupItemKind::ellipse},
        {MarkupTool::line, 0, 1, MarkupItemKind::line}, // a click is kept, however small
    };
    for (const Case& c : cases) {
        // Clears the items and the undo stack; otherwise the next press could catch the item of
        // the row before and move it.
        view.prepareToFitWindow();
        changes = 0;
        view.setMarkupTool(c.tool);
        drag({-60, -30}, {40, 20}, c.drags);
        ASSERT_EQ(view.markupItems().size(), 1) << rawValue(c.tool).toStdString();
        const MarkupItem& item = view.markupItems()[0];
        EXPECT_EQ(item.kind, c.kind);
        // A stroke keeps the press and every move, 1 + 50 = 51, and the release adds none. A shape
        // keeps its start and latest end. Without a move there is just the press.
        EXPECT_EQ(item.points.size(), c.points) << rawValue(c.tool).toStdString();
        EXPECT_EQ(item.points.first(), QPointF(-60, -30));
        // The point has been to view coordinates and back, so it may be off by a rounding error.
        EXPECT_NEAR(item.points.last().x(), c.drags ? 40 : -60, 1e-9);
        // One snapshot for the whole gesture, so one undo takes back the stroke and not just its
        // last point.
        EXPECT_EQ(view.markupUndoStack().size(), 1);
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(view.activeItemIndex());
    }
}

TEST_F(Canvas, PressingAnItemWithADrawingToolMovesItInstead)
{
    addItem(itemOf(MarkupItemKind::line, {{-50, 0}, {50, 0}}));
    view.setMarkupTool(MarkupTool::rectangle);
    // One unit beside the line still counts as a hit. The drag goes by (10, 5), and both ends of
    // the line move by the same amount.
    drag({0, 1}, {10, 6}, 5);
    ASSERT_EQ(view.markupItems().size(), 1);
    EXPECT_EQ(view.markupItems()[0].points, (QList<QPointF>{{-40, 5}, {60, 5}}));
    EXPECT_EQ(view.selectedItemIndex(), 0);
    // Picking an item up reports its style once, not once per move.
    EXPECT_EQ(reportedStyles.size(), 1);
    EXPECT_EQ(view.markupUndoStack().size(), 1);
    EXPECT_EQ(changes, 1);

    // A click without movement still ends a move (reported) but takes no snapshot.
    click({0, 5});
    EXPECT_EQ(view.markupUndoStack().size(), 1);
    EXPECT_EQ(changes, 2);

    // Empty image area starts a new item and drops the selection.
    drag({-80, -40}, {-60, -20}, 3);
    EXPECT_EQ(view.markupItems().size(), 2);
    EXPECT_EQ(view.markupItems()[1].kind, MarkupItemKind::rectangle);
    EXPECT_FALSE(view.selectedItemIndex());
}

TEST_F(Canvas, BrushAndInstantAlphaToolsIgnoreExistingItems)
{
    addItem(itemOf(MarkupItemKind::line, {{-50, 0}, {50, 0}}));
    view.setMarkupTool(MarkupTool::instantAlpha);
    // Compared below: a removal changes the processed bitmap, so adding one must move the
    // generation on.
    const quint64 generation = view.processingGeneration();
    // Right on the line, where a shape tool would have picked it up.
    click({0, 0});
    ASSERT_EQ(view.markupItems().size(), 2);
    EXPECT_EQ(view.markupItems()[1].kind, MarkupItemKind::backgroundRemoval);
    EXPECT_EQ(view.markupItems()[1].points, QList<QPointF>{QPointF(0, 0)});
    EXPECT_GT(view.processingGeneration(), generation);
    EXPECT_EQ(changes, 1);

    view.setMarkupTool(MarkupTool::mosaic);
    // Starts on the line too; a brush has to be able to cover what is already there.
    drag({0, 0}, {20, 0}, 2);
    ASSERT_EQ(view.markupItems().size(), 3);
    EXPECT_EQ(view.markupItems()[0].points[0], QPointF(-50, 0)); // the line did not move
    EXPECT_EQ(view.markupItems()[2].kind, MarkupItemKind::mosaic);
}

TEST_F(Canvas, ResizeHandleScalesTheFontWithinItsLimits)
{
    struct Case {
        double factor;
        double fontSize;
    };
    // From the default size 24: twice is 48, a hundred times would be 2400 and stops at 512, a
    // hundredth would be 0.24 and stops at 8.
    for (const Case c : {Case{2, 48}, Case{100, 512}, Case{0.01, 8}}) {
        view.prepareToFitWindow();
        changes = 0;
        reportedStyles.clear();
        view.setMarkupTool(MarkupTool::text);
        addItem(itemOf(MarkupItemKind::text, {{-20, 10}}, QStringLiteral("Hello")));
        view.selectMarkupItem(0);
        // The bounds are in image space, like the points given to drag().
        const QRectF box = *MarkupBounds::textBounds(view.markupItems()[0]);
        const QPointF anchor(-20, 10);
        // The handle is at the middle of the box's right edge.
        const QPointF handle(box.right(), box.center().y());
        // Drags the handle along the ray from the anchor, so its distance from the anchor grows by
        // `factor`, and the font size has to follow in the same ratio.
        drag(handle, anchor + (handle - anchor) * c.factor, 4);
        EXPECT_NEAR(view.markupItems()[0].style.fontSize, c.fontSize, 1e-9) << c.factor;
        // The view's current style follows the item, so the next text would get the new size.
        EXPECT_NEAR(view.markupStyle().fontSize, c.fontSize, 1e-9);
        ASSERT_FALSE(reportedStyles.isEmpty());
        EXPECT_NEAR(reportedStyles.last().fontSize, c.fontSize, 1e-9);
        EXPECT_EQ(view.markupItems()[0].points[0], anchor); // resized, not moved
        EXPECT_EQ(view.markupUndoStack().size(), 1);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(Canvas, RotationHandleDraggedAQuarterTurnAddsHalfPi)
{
    MarkupItem text = itemOf(MarkupItemKind::note, {{0, 20}}, QStringLiteral("Hi"));
    // Starts at an angle other than 0, so a drag that set the rotation instead of adding to it
    // would fail.
    text.rotation = 0.3;
    addItem(text);
    view.selectMarkupItem(0);
    const QRectF box = *MarkupBounds::textBounds(text);
    const QPointF anchor(0, 20);
    // The 22 is in view points and has to be divided by the scale: at scale 2 the handle is 11
    // image units above the box.
    const QPointF handle(box.center().x(), box.top() - 22 / view.scale());
    pressAt(onScreen(handle));
    // The press alone decides between rotating, resizing and moving; the moves that follow keep
    // that mode.
    EXPECT_EQ(view.textTransformMode(), TextTransformMode::rotate);
    // Sweep clockwise around the anchor in small steps.
    const QPointF arm = handle - anchor;
    // Nine steps of 10 degrees. With y pointing down, this formula turns clockwise on screen.
    for (int i = 1; i <= 9; ++i) {
        const double a = std::numbers::pi / 2 * i / 9;
        moveTo(onScreen(anchor + QPointF(arm.x() * std::cos(a) - arm.y() * std::sin(a),
                                         arm.x() * std::sin(a) + arm.y() * std::cos(a))));
    }
    // The arm (x, y) turned by a quarter is (-y, x), the same place as the last step of the loop.
    releaseAt(onScreen(anchor + QPointF(-arm.y(), arm.x())));
    EXPECT_NEAR(view.markupItems()[0].rotation, 0.3 + std::numbers::pi / 2, 1e-9);
    // Turning must not touch the size, although the same kind of drag on the side handle changes
    // it.
    EXPECT_EQ(view.markupItems()[0].style.fontSize, 24);
    EXPECT_EQ(changes, 1);
}

TEST_F(Canvas, PressingOutsideTheImagePansInsteadOfDrawing)
{
    view.setMarkupTool(MarkupTool::draw);
    pressAt({200, 50}); // above the image
    moveTo({215, 60});
    // The closed hand appears once the drag moves and lasts until the release, when the tool's own
    // cursor comes back.
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    moveTo({230, 70});
    releaseAt({230, 70});
    EXPECT_TRUE(view.markupItems().isEmpty());
    // The pointer went from (200, 50) to (230, 70), and the offset is that whole distance.
    EXPECT_EQ(view.offset(), QPointF(30, 20));
    // A panned image is no longer fitted, so a later resize does not pull it back.
    EXPECT_FALSE(view.fitsWindow());
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(changes, 0);
}

TEST_F(Canvas, AMiddleDragOverTheImagePansWhateverTheTool)
{
    view.setMarkupTool(MarkupTool::draw);
    // The fixture's helpers are fixed to the left button, so this test builds its own events.
    const auto middle = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // (200, 200) is the middle of the image, where the left button would start a stroke.
    middle(QEvent::MouseButtonPress, {200, 200}, Qt::MiddleButton, Qt::MiddleButton);
    middle(QEvent::MouseMove, {210, 205}, Qt::NoButton, Qt::MiddleButton);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    middle(QEvent::MouseMove, {225, 215}, Qt::NoButton, Qt::MiddleButton);
    middle(QEvent::MouseButtonRelease, {225, 215}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_TRUE(view.markupItems().isEmpty());
    // From (200, 200) to (225, 215), with no trace of the draw tool.
    EXPECT_EQ(view.offset(), QPointF(25, 15));
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
    // A plain move afterwards pans no more.
    middle(QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view.offset(), QPointF(25, 15));
    EXPECT_EQ(changes, 0);
}

TEST_F(Canvas, PanDragWithTheLassoLeavesItsOutlineAlone)
{
    view.setMarkupTool(MarkupTool::lassoSelection);
    drag({-50, -20}, {30, 20}, 4);
    // The press and four moves make five points, so a sixth would show that the pan was added to
    // the outline.
    ASSERT_EQ(view.selectionPath().size(), 5);
    // y 50 is above the image, so this press pans and does not start a new outline.
    pressAt({200, 50});
    moveTo({220, 50});
    releaseAt({220, 50});
    EXPECT_EQ(view.selectionPath().size(), 5);
    EXPECT_EQ(view.offset(), QPointF(20, 0));
}

TEST_F(Canvas, AreaSelectionDrawsAnOutlineAndTheFirstUndoDismissesIt)
{
    addItem(itemOf(MarkupItemKind::line, {{-50, 0}, {50, 0}}));
    view.selectMarkupItem(0);
    view.setMarkupTool(MarkupTool::ellipticalSelection);
    // Drawn from the lower right to the upper left. The rectangle is still stored from its top
    // left corner: (-20, -10), 50 wide and 30 high.
    drag({30, 20}, {-20, -10}, 3);
    EXPECT_EQ(view.selectionRect(), QRectF(-20, -10, 50, 30));
    EXPECT_EQ(view.selectionTool(), MarkupTool::ellipticalSelection);
    // Drawing an area drops the item selection, so the two kinds do not exist side by side here.
    EXPECT_FALSE(view.selectedItemIndex());
    EXPECT_FALSE(view.selectionStart());

    // The outline goes first. The items, and the count of changes, stay as they were.
    view.undoLastMarkup();
    EXPECT_FALSE(view.selectionRect());
    EXPECT_EQ(view.markupItems().size(), 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(Canvas, UndoRestoresHundredSnapshotsThenRemovesItemsFromTheTop)
{
    view.setMarkupTool(MarkupTool::line);
    // The points lie close together and repeat after 90 clicks, yet 150 items result: a line of
    // one point is not picked up by the next press.
    for (int i = 0; i < 150; ++i)
        click({double(i % 90) - 45, 0});
    ASSERT_EQ(view.markupItems().size(), 150);
    // The stack is capped at 100 and the oldest snapshots go, so the state before the 51st click
    // is the earliest one it can restore.
    EXPECT_EQ(view.markupUndoStack().size(), 100);
    view.setMarkupTool(MarkupTool::smartLasso);
    drag({0, 0}, {10, 10}, 2);

    changes = 0;
    view.undoLastMarkup(); // the outline only
    EXPECT_EQ(view.markupItems().size(), 150);
    EXPECT_TRUE(view.selectionPath().isEmpty());
    // Each snapshot takes one click back: 150 - 100 = 50 items are left when the stack is empty.
    for (int i = 0; i < 100; ++i)
        view.undoLastMarkup();
    EXPECT_EQ(view.markupItems().size(), 50);
    EXPECT_TRUE(view.markupUndoStack().isEmpty());
    // The second item from the top of 50. With no snapshot left, undo removes the top item, so
    // this one must come last afterwards.
    const QPointF bottomOfTop = view.markupItems()[48].points[0];
    view.undoLastMarkup();
    EXPECT_EQ(view.markupItems().size(), 49);
    EXPECT_EQ(view.markupItems().last().points[0], bottomOfTop);
    // 60 calls against 49 items, so the last 11 find nothing to do.
    for (int i = 0; i < 60; ++i)
        view.undoLastMarkup();
    EXPECT_TRUE(view.markupItems().isEmpty());
    // 100 snapshots, one single removal and then 49 more give 150. Dismissing the outline is not
    // counted.
    EXPECT_EQ(changes, 150); // nothing reported once nothing is left
}

TEST_F(Canvas, TextToolsAskThroughThePromptAndAddTheAnswer)
{
    struct Case {
        MarkupTool tool;
        const char* title;
        const char* placeholder;
        MarkupItemKind kind;
    };
    const Case cases[] = {
        {MarkupTool::text, "添加文字", "输入文字", MarkupItemKind::text},
        {MarkupTool::note, "添加注释", "输入注释内容", MarkupItemKind::note},
    };
    for (const Case& c : cases) {
        // Installed anew for every row, so prompts and unused answers do not carry over.
        ScriptedDesktopServices::Installation services;
        view.prepareToFitWindow();
        changes = 0;
        view.setMarkupTool(c.tool);
        // Queued before the click, since the prompt takes its answer from this queue.
        services->textAnswers.enqueue(QStringLiteral("Hi"));
        click({10, 10});
        ASSERT_EQ(services->textPrompts.size(), 1);
        const TextPromptRequest& asked = services->textPrompts[0];
        EXPECT_EQ(asked.title, QString::fromUtf8(c.title));
        EXPECT_EQ(asked.placeholder, QString::fromUtf8(c.placeholder));
        EXPECT_EQ(asked.confirmTitle, QStringLiteral("添加"));
        EXPECT_EQ(asked.cancelTitle, QStringLiteral("取消"));
        EXPECT_TRUE(asked.initialText.isEmpty());
        // The view does not block on the prompt: the item appears only when pending events are
        // handled, so code after a press cannot count on it.
        EXPECT_TRUE(view.markupItems().isEmpty()); // the answer comes later
        test::processPendingEvents();
        ASSERT_EQ(view.markupItems().size(), 1);
        EXPECT_EQ(view.markupItems()[0].kind, c.kind);
        EXPECT_EQ(view.markupItems()[0].text, QStringLiteral("Hi"));
        EXPECT_EQ(view.markupItems()[0].points, QList<QPointF>{QPointF(10, 10)});
        // New text is selected right away.
        EXPECT_EQ(view.selectedItemIndex(), 0);
        EXPECT_EQ(changes, 1);

        // Cancelling or confirming nothing adds nothing.
        services->textAnswers.enqueue(std::nullopt);
        // No value stands for cancelling, an empty string for confirming an empty field. They
        // reach the view differently and must end alike.
        services->textAnswers.enqueue(QString());
        // Far from the text added above, so the press asks for new text and does not select the
        // old.
        click({-80, -40});
        test::processPendingEvents();
        click({-80, -40});
        test::processPendingEvents();
        EXPECT_EQ(view.markupItems().size(), 1);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(Canvas, APressWhileThePromptIsUpAsksNothingMore)
{
    ScriptedDesktopServices::Installation services;
    view.setMarkupTool(MarkupTool::text);
    services->textAnswers.enqueue(QStringLiteral("one"));
    services->textAnswers.enqueue(QStringLiteral("two"));
    click({10, 10});
    // Pressed before events are handled, so the first prompt is still unanswered and this press is
    // swallowed, not put off.
    click({-40, 20});
    test::processPendingEvents();
    EXPECT_EQ(services->textPrompts.size(), 1);
    ASSERT_EQ(view.markupItems().size(), 1);
    // The second answer is still in the queue, and the press below uses it.
    EXPECT_EQ(view.markupItems()[0].text, QStringLiteral("one"));
    click({-40, 20}); // answered, so the next press asks again
    test::processPendingEvents();
    EXPECT_EQ(view.markupItems().size(), 2);
}

TEST_F(Canvas, TextToolSelectsOnClickAndEditsOnDoubleClick)
{
    ScriptedDesktopServices::Installation services;
    addItem(itemOf(MarkupItemKind::text, {{0, 10}}, QStringLiteral("Old")));
    view.setMarkupTool(MarkupTool::text);
    // On the existing text: one click selects and must not open a prompt.
    click({0, 5});
    EXPECT_EQ(view.selectedItemIndex(), 0);
    EXPECT_TRUE(services->textPrompts.isEmpty());

    services->textAnswers.enqueue(QStringLiteral("New"));
    // This sends an ordinary click first. The single prompt checked next shows that only the
    // double click asks.
    doubleClick({0, 5});
    ASSERT_EQ(services->textPrompts.size(), 1);
    EXPECT_EQ(services->textPrompts[0].title, QStringLiteral("修改文字"));
    EXPECT_EQ(services->textPrompts[0].confirmTitle, QStringLiteral("完成"));
    EXPECT_EQ(services->textPrompts[0].initialText, QStringLiteral("Old"));
    test::processPendingEvents();
    ASSERT_EQ(view.markupItems().size(), 1);
    EXPECT_EQ(view.markupItems()[0].text, QStringLiteral("New"));
    EXPECT_EQ(view.markupItems()[0].points[0], QPointF(0, 10));

    // Emptying the text does not delete the item.
    services->textAnswers.enqueue(QString());
    doubleClick({0, 5});
    test::processPendingEvents();
    EXPECT_EQ(view.markupItems()[0].text, QStringLiteral("New"));
}

TEST_F(Canvas, DeleteAndBackspaceRemoveTheSelectedItem)
{
    view.show();
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        view.prepareToFitWindow();
        // Set back per key, so that both keys are measured from the same start.
        changes = 0;
        addItem(itemOf(MarkupItemKind::line, {{-50, 0}, {50, 0}}));
        addItem(itemOf(MarkupItemKind::ellipse, {{-10, -10}, {10, 10}}));
        QTest::keyClick(&view, key);
        // The key has no effect without a selection.
        EXPECT_EQ(view.markupItems().size(), 2); // nothing selected
        view.selectMarkupItem(0);
        QTest::keyClick(&view, key);
        ASSERT_EQ(view.markupItems().size(), 1);
        EXPECT_EQ(view.markupItems()[0].kind, MarkupItemKind::ellipse);
        EXPECT_FALSE(view.selectedItemIndex());
        // Adding the items took no snapshot, so this one belongs to the removal.
        EXPECT_EQ(view.markupUndoStack().size(), 1);
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(Canvas, RestylingChangesTheSelectedItemButNeverInstantAlpha)
{
    addItem(itemOf(MarkupItemKind::rectangle, {{-10, -10}, {10, 10}}));
    addItem(itemOf(MarkupItemKind::backgroundRemoval, {{0, 0}}));
    // Differs from the default style in the stroke colour alone, which is red in a new item.
    MarkupStyle blue;
    blue.strokeColor = MarkupColor::blue;
    // With nothing selected, the style becomes the current one for later items and leaves existing
    // ones alone.
    view.applyMarkupStyle(blue);
    EXPECT_EQ(view.markupItems()[0].style.strokeColor, MarkupColor::red);
    EXPECT_EQ(view.markupStyle(), blue);

    // A background removal can be selected, but its style stays as it is.
    view.selectMarkupItem(1);
    view.applyMarkupStyle(blue);
    EXPECT_EQ(view.markupItems()[1].style.strokeColor, MarkupColor::red);
    view.selectMarkupItem(0);
    view.applyMarkupStyle(blue);
    EXPECT_EQ(view.markupItems()[0].style.strokeColor, MarkupColor::blue);
    // Of three calls one changed an item, and only that one took a snapshot and was reported.
    EXPECT_EQ(view.markupUndoStack().size(), 1);
    EXPECT_EQ(changes, 1);
}

TEST_F(Canvas, CopyWritesARecordForALoneTextItemAndAProcessTokenForAnythingElse)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard belongs to the whole process and may hold what another test left, so it starts
    // from a known text.
    clipboard->setText(QStringLiteral("keep"));
    EXPECT_FALSE(view.copySelectedMarkup()) << "nothing selected, nothing copied";
    EXPECT_EQ(clipboard->text(), QStringLiteral("keep"));

    addItem(itemOf(MarkupItemKind::note, {{30, 30}}, QStringLiteral("Hi")));
    view.selectMarkupItem(0);
    EXPECT_TRUE(view.copySelectedMarkup());
    EXPECT_EQ(clipboard->text(), QStringLiteral("Hi"));
    // The lone note goes out twice: as plain text for other programs and as a record that keeps
    // kind and style.
    const QByteArray record = clipboard->mimeData()->data(TextMarkupClipboardPayload::mimeType);
    // Checks the start of the record byte for byte, so the order of its keys matters as well as
    // their values.
    EXPECT_TRUE(record.startsWith(R"({"kind":"note","text":"Hi","style":{)"));
    // A copy is also held inside the process, for when the clipboard no longer has the record.
    EXPECT_EQ(MarkupClipboard::copiedMarkupItem()->text, QStringLiteral("Hi"));

    // A rectangle with the note: their texts for other applications, the items for this one.
    addItem(itemOf(MarkupItemKind::rectangle, {{-10, -10}, {10, 10}}));
    view.selectAllMarkup();
    EXPECT_EQ(view.selectedIndices(), (QList<int>{0, 1}));
    EXPECT_TRUE(view.copySelectedMarkup());
    EXPECT_EQ(clipboard->text(), QStringLiteral("Hi"));
    // A record describes one text item, so a mixed selection must not offer one; it would lose the
    // rectangle.
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(TextMarkupClipboardPayload::mimeType));
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(MarkupClipboard::itemsMimeType));
    ASSERT_TRUE(view.pasteCopiedMarkup());
    ASSERT_EQ(view.markupItems().size(), 4);
    // At scale 2, 16 points are 8 units, from where the copies were.
    EXPECT_EQ(view.markupItems()[3].kind, MarkupItemKind::rectangle);
    EXPECT_EQ(view.markupItems()[3].points, (QList<QPointF>{{-2, -2}, {18, 18}}));
    EXPECT_EQ(view.selectedIndices(), (QList<int>{2, 3})) << "the pasted items are the selection";
    ASSERT_TRUE(view.pasteCopiedMarkup());
    // Items 4 and 5 are the second pair. It is placed 8 units beyond the first: -10 + 8 + 8 = 6.
    EXPECT_EQ(view.markupItems()[5].points, (QList<QPointF>{{6, 6}, {26, 26}})) << "a second paste lands further on";
}

TEST_F(Canvas, CutTakesTheSelectionAwayAndUndoBringsItBack)
{
    addItem(itemOf(MarkupItemKind::rectangle, {{-10, -10}, {10, 10}}));
    addItem(itemOf(MarkupItemKind::line, {{-40, 0}, {40, 0}}));
    view.selectMarkupItem(0);
    EXPECT_TRUE(view.cutSelectedMarkup());
    ASSERT_EQ(view.markupItems().size(), 1);
    EXPECT_EQ(view.markupItems()[0].kind, MarkupItemKind::line);
    // Undo brings the item back but leaves the copy alone, so the paste below still works.
    view.undoLastMarkup();
    EXPECT_EQ(view.markupItems().size(), 2);
    ASSERT_TRUE(view.pasteCopiedMarkup());
    EXPECT_EQ(view.markupItems().last().kind, MarkupItemKind::rectangle);
}

TEST_F(Canvas, PastesLandSixteenScreenPointsBelowRightOfTheBase)
{
    MarkupItem source = itemOf(MarkupItemKind::text, {{-70, -30}}, QStringLiteral("Hi"));
    // Values other than the defaults, so that what survives the copy can be told from what was
    // filled in.
    source.rotation = 0.75;
    source.style.fontSize = 40;
    source.style.privacyBrushSize = 100;
    addItem(source);
    view.selectMarkupItem(0);
    ASSERT_TRUE(view.copySelectedMarkup());
    // With the source still selected, the paste would be placed relative to it.
    view.clearMarkupItemSelection();

    // No selection: from the image centre; at scale 2, 16 points are 8 units.
    ASSERT_TRUE(view.pasteCopiedMarkup());
    // The first paste is now the selection, so the second goes 8 units on from it, to (16, 16).
    ASSERT_TRUE(view.pasteCopiedMarkup());
    ASSERT_EQ(view.markupItems().size(), 3);
    EXPECT_EQ(view.markupItems()[1].points, QList<QPointF>{QPointF(8, 8)});
    EXPECT_EQ(view.markupItems()[2].points, QList<QPointF>{QPointF(16, 16)});
    const MarkupItem& pasted = view.markupItems()[2];
    EXPECT_EQ(pasted.rotation, 0.75);
    EXPECT_EQ(pasted.style.fontSize, 40);
    // The brush size does not survive the copy of a text item: 100 went in and 24, the default,
    // comes out.
    EXPECT_EQ(pasted.style.privacyBrushSize, 24);
    EXPECT_EQ(view.selectedItemIndex(), 2);
    // Each paste is an undo step of its own.
    EXPECT_EQ(view.markupUndoStack().size(), 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(Canvas, PasteReadsTheRecordAndFallsBackToTheProcessCopy)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Its text differs from all the others here, so the result shows which source was used.
    MarkupClipboard::copiedMarkupItem() = itemOf(MarkupItemKind::note, {{0, 0}}, QStringLiteral("backup"));

    // A record from elsewhere; its three-number colour is no colour.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("Yo"));
    QByteArray record = TextMarkupClipboardPayload::fromItem(
                            itemOf(MarkupItemKind::text, {{0, 0}}, QStringLiteral("Yo")))
                            ->encoded()
                            .value();
    // Works on the encoded text. If the record stopped containing these exact bytes, nothing would
    // be replaced and the check of the colour would pass without testing anything.
    record.replace(R"("fillColor":"clear",)", R"("fillColor":"clear","customStrokeRGBA":[0,0,1],)");
    data->setData(TextMarkupClipboardPayload::mimeType, record);
    clipboard->setMimeData(data);
    ASSERT_TRUE(view.pasteCopiedMarkup());
    EXPECT_EQ(view.markupItems().last().text, QStringLiteral("Yo"));
    // Just the bad colour is dropped; the rest of the record is used.
    EXPECT_FALSE(view.markupItems().last().style.customStrokeColor);

    // Another application replaced the clipboard with text: the process copy is pasted.
    clipboard->setText(QStringLiteral("plain words"));
    // The clipboard now has no record at all, which is a different path from the broken one below.
    ASSERT_TRUE(view.pasteCopiedMarkup());
    EXPECT_EQ(view.markupItems().last().text, QStringLiteral("backup"));
    EXPECT_EQ(view.markupItems().last().kind, MarkupItemKind::note);

    // An unreadable record falls back too; with no process copy nothing is pasted.
    auto* broken = new QMimeData;
    // Cut off in the middle, so it cannot be parsed.
    broken->setData(TextMarkupClipboardPayload::mimeType, "{\"kind\":");
    clipboard->setMimeData(broken);
    // Takes the fallback away, leaving the broken record as the sole source.
    MarkupClipboard::copiedMarkupItem().reset();
    const qsizetype before = view.markupItems().size();
    EXPECT_FALSE(view.pasteCopiedMarkup());
    EXPECT_EQ(view.markupItems().size(), before);
}

TEST_F(Canvas, ExtremeRecordsPasteAsItemsThatCanBeDrawnAndHit)
{
    struct Case {
        const char* fontSize;
        const char* lineWidth;
        qsizetype textLength;
        double expectedFontSize;
    };
    // 1e308 is close to the largest double, so multiplying it by ten gives infinity. The last row
    // has 1 << 20 = 1048576 characters, so that measuring the text is tested too.
    const Case cases[] = {
        {"1e308", "3", 5, MarkupStyle::maximumFontSize},
        {"-40", "-2", 5, MarkupStyle::minimumFontSize},
        {"24", "1e308", 1 << 20, 24},
    };
    for (const Case& c : cases) {
        // Starts from a proper record and changes two numbers in its text, as such values would
        // not come from an ordinary item.
        QByteArray record = TextMarkupClipboardPayload::fromItem(
                                itemOf(MarkupItemKind::text, {{0, 0}}, QString(c.textLength, QLatin1Char('W'))))
                                ->encoded()
                                .value();
        // These replacements find their place only while the defaults are written as 24 and 3;
        // otherwise the records would stay ordinary and the test would prove little.
        record.replace(R"("fontSize":24)", QByteArray(R"("fontSize":)") + c.fontSize);
        record.replace(R"("lineWidth":3)", QByteArray(R"("lineWidth":)") + c.lineWidth);
        auto* data = new QMimeData;
        data->setData(TextMarkupClipboardPayload::mimeType, record);
        QGuiApplication::clipboard()->setMimeData(data);
        // The row before left its paste selected, and this one should be placed without it.
        view.clearMarkupItemSelection();
        ASSERT_TRUE(view.pasteCopiedMarkup()) << c.fontSize;

        const MarkupItem& pasted = view.markupItems().last();
        EXPECT_EQ(pasted.style.fontSize, c.expectedFontSize) << c.fontSize;
        // The limits apply when the record is read, so that later code does not have to deal with
        // such numbers.
        EXPECT_LE(pasted.style.lineWidth, MarkupStyle::maximumLineWidth);
        EXPECT_GE(pasted.style.lineWidth, 0);
        EXPECT_LE(pasted.text.size(), MarkupItem::maximumTextLength);
        const std::optional<QRectF> bounds = MarkupBounds::markupBounds(pasted, view.scale());
        ASSERT_TRUE(bounds) << c.fontSize;
        // A size that overflowed would be infinite, and a negative font could give an empty box.
        // Both would spoil drawing and hit testing.
        EXPECT_TRUE(std::isfinite(bounds->width()) && std::isfinite(bounds->height()) && bounds->width() > 0
                    && bounds->height() > 0)
            << c.fontSize;
        // The item has to be found at its own point, or it could not be selected and deleted.
        EXPECT_TRUE(MarkupHitTesting::markupItem(pasted, pasted.points.first(), view.scale())) << c.fontSize;
    }
}

TEST_F(Canvas, ControlCAndVCopyAndPasteButNotWithShift)
{
    view.show();
    view.setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    addItem(itemOf(MarkupItemKind::text, {{0, 0}}, QStringLiteral("Hi")));
    view.selectMarkupItem(0);
    // With Shift added it is another shortcut, so the clipboard must keep the earlier text.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Hi"));
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(view.markupItems().size(), 2);
    // The source at (0, 0) is still selected, and 16 points at scale 2 are 8 units.
    EXPECT_EQ(view.markupItems()[1].points[0], QPointF(8, 8));
}

TEST_F(Canvas, CursorFollowsMarkupModeAndToolAtOnce)
{
    struct Case {
        bool markup;
        MarkupTool tool;
        Qt::CursorShape cursor;
    };
    // In the first row markup is off, and the open hand wins although the text tool is set.
    const Case cases[] = {
        {false, MarkupTool::text, Qt::OpenHandCursor},
        {true, MarkupTool::text, Qt::IBeamCursor},
        {true, MarkupTool::note, Qt::IBeamCursor},
        {true, MarkupTool::line, Qt::CrossCursor},
        {true, MarkupTool::rectangularSelection, Qt::CrossCursor},
    };
    for (const Case& c : cases) {
        view.setMarkupTool(c.tool);
        view.setMarkupEnabled(c.markup);
        // Read right after the two setters, with no mouse move and no event handling between.
        EXPECT_EQ(view.cursor().shape(), c.cursor);
    }
}

TEST_F(Canvas, WheelZoomsAboutThePointerWithClampedDeltas)
{
    auto wheel = [this](double delta) {
        // Every call starts from scale 2 without an offset, so the results do not build on each
        // other.
        view.setScale(2);
        view.setOffset({});
        const QPointF at(300, 200);
        // The pixel delta is `delta` itself and the angle delta eight times that.
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(0, int(delta)), QPoint(0, int(delta) * 8),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
        return view.scale();
    };
    // The factor is exp(0.012 × delta): 12 gives exp(0.144), about 1.155, so the scale is about
    // 2.31.
    EXPECT_NEAR(wheel(12), 2 * std::exp(0.012 * 12), 1e-12);
    // 30 is cut to 12, so one strong turn of the wheel cannot jump far.
    EXPECT_EQ(wheel(30), wheel(12));
    EXPECT_NEAR(wheel(-5), 2 * std::exp(-0.06), 1e-12);
    EXPECT_FALSE(view.fitsWindow());

    view.zoom(25, view.viewCenter());
    // Zooming stops at 20 and, below, at 0.05, whatever was asked for.
    EXPECT_EQ(view.scale(), 20);
    view.zoom(0.01, view.viewCenter());
    EXPECT_EQ(view.scale(), 0.05);
    view.setFitsWindow(true);
    // 0.01 is cut to 0.05, which is already the scale. Had the request been compared before the
    // cut, fitting would have been switched off.
    view.zoom(0.01, view.viewCenter()); // no change, so fitting stays on
    EXPECT_TRUE(view.fitsWindow());
}

TEST_F(Canvas, PreparingForANewImageResetsEditsButNotTurnsOrZoom)
{
    // Gives every state checked below a value other than its default, so a reset that is left out
    // shows.
    view.setMarkupTool(MarkupTool::rectangularSelection);
    drag({-20, -20}, {20, 20}, 2);
    addItem(itemOf(MarkupItemKind::line, {{-50, 0}, {50, 0}}));
    view.selectMarkupItem(0);
    view.pushMarkupUndoSnapshot();
    view.setQuarterTurns(3);
    view.setMirroredVertically(true);
    view.setImageAdjustments({0.5, 1.2, 0.3});
    view.setHasRasterEdits(true);
    view.zoom(7, view.viewCenter());
    view.setOffset({12, 3});

    // Called before an image is replaced: what belongs to the old picture goes, and the next fit
    // starts afresh.
    view.prepareToFitWindow();
    EXPECT_TRUE(view.markupItems().isEmpty());
    EXPECT_TRUE(view.markupUndoStack().isEmpty());
    EXPECT_FALSE(view.selectedItemIndex());
    EXPECT_FALSE(view.selectionRect());
    // The mirror is reset although the turns are not, so the two have to be handled separately.
    EXPECT_FALSE(view.isMirroredVertically());
    EXPECT_TRUE(view.imageAdjustments().isNeutral());
    EXPECT_FALSE(view.hasRasterEdits());
    EXPECT_TRUE(view.fitsWindow());
    EXPECT_EQ(view.offset(), QPointF());
    // The remembered size is cleared along with the edits, so it no longer names the canvas of the
    // last fit.
    EXPECT_EQ(view.lastFittedBoundsSize(), QSizeF());
    EXPECT_EQ(view.quarterTurns(), 3);
    // The scale stays at 7 although fitting is on again; it changes with the next fit.
    EXPECT_EQ(view.scale(), 7);
}

TEST_F(Canvas, ResizingRefitsAFittedImageOnly)
{
    // Qt holds back resize events for a hidden widget, so the view has to be shown for the resizes
    // to arrive.
    view.show();
    view.resize(800, 300);
    QCoreApplication::processEvents();
    // The smaller ratio wins: 300 / 100 = 3 against 800 / 200 = 4.
    EXPECT_DOUBLE_EQ(view.scale(), 3);
    EXPECT_EQ(view.lastFittedBoundsSize(), QSizeF(800, 300));
    view.zoom(5, {400, 150});
    view.resize(600, 600);
    QCoreApplication::processEvents();
    // The zoom ended fitting. A new fit to 600 × 600 would have given 3.
    EXPECT_DOUBLE_EQ(view.scale(), 5);
}

TEST_F(Canvas, PaintsTheImageTurnedAndMirrored)
{
    QImage halves(200, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    // Recolours the right half, so the left is red and each turn or mirror moves it to a place
    // that can be checked.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            halves.setPixelColor(x, y, Qt::blue);
    view.setImage(halves);
    struct Case {
        int turns;
        bool mirrorH;
        bool mirrorV;
        QPoint redAt;
        QPoint blueAt;
    };
    // The points are the middles of the two halves on the canvas. A clockwise turn puts the left
    // half on top. With that turn, a horizontal mirror swaps nothing here and a vertical one does,
    // so mirroring happens after the turn, as seen on screen.
    const Case cases[] = {
        {0, false, false, {100, 200}, {300, 200}},
        {0, true, false, {300, 200}, {100, 200}},
        {1, false, false, {200, 100}, {200, 300}},
        {1, true, false, {200, 100}, {200, 300}},
        {1, false, true, {200, 300}, {200, 100}},
        {2, false, false, {300, 200}, {100, 200}},
    };
    for (const Case& c : cases) {
        view.setQuarterTurns(c.turns);
        view.setMirroredHorizontally(c.mirrorH);
        view.setMirroredVertically(c.mirrorV);
        // A turn swaps the sides. 200 × 100 and 100 × 200 both fit at scale 2, which is why the
        // same distances serve all rows.
        view.recomputeFit();
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.redAt), QColor(Qt::red)) << c.turns << c.mirrorH << c.mirrorV;
        EXPECT_EQ(shot.pixelColor(c.blueAt), QColor(Qt::blue)) << c.turns << c.mirrorH << c.mirrorV;
    }
}

TEST_F(Canvas, LargeImagesArePaintedFromADownscaledCopy)
{
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::green);
    // Fills the lower half row by row; an RGB32 pixel has the layout of a QRgb, so a row can be
    // written as an array of them.
    for (int y = 1000; y < 2000; ++y)
        std::fill_n(reinterpret_cast<QRgb*>(big.scanLine(y)), 3000, qRgb(255, 0, 255));
    view.setImage(big);
    view.recomputeFit();
    // The first paint starts the copies and returns before they are made, which the next check
    // relies on.
    view.grab();
    EXPECT_FALSE(view.isDisplayPyramidReady());
    ASSERT_TRUE(test::waitUntil([&] { return view.isDisplayPyramidReady(); }));
    const QImage shot = view.grab().toImage();
    // The image is 400 wide and about 267 high here, from y 67 to 333. y 150 is in its upper half
    // and y 250 in its lower.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(200, 250), QColor(255, 0, 255));
}

// The full image of a stand-in is never drawn shrunk without its filtered copies: until the copy
// the zoom draws from is made, the stand-in stays on screen (or, without pixels, the
// background); copies made beforehand show the image at once. The zoom and the items stay.
TEST_F(Canvas, AFullImageReplacesItsStandInOnlyOnceItCanBeDrawnFiltered)
{
    QImage big(3000, 2000, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::green);
    // A quarter of the full size in the same proportions, and red, so a pixel tells which of the
    // two images is drawn.
    QImage reduced(750, 500, QImage::Format_ARGB32_Premultiplied);
    reduced.fill(Qt::red);
    // The fixture's image starts at y 100, so (2, 2) is plain background.
    const QColor background = view.grab().toImage().pixelColor(2, 2);
    struct Case {
        const char* name;
        QImage standIn;
        bool copiesMadeBeforehand;
        QColor meanwhile;
    };
    // `meanwhile` is the colour right after the full image is set and before any waiting.
    for (const Case& c : {Case{"stand-in", reduced, false, QColor(Qt::red)}, Case{"size only", QImage(), false, background},
                          Case{"copies made", reduced, true, QColor(Qt::green)}}) {
        SCOPED_TRACE(c.name);
        view.setStandIn(c.standIn, QSizeF(3000, 2000));
        view.recomputeFit();
        // 3000 wide in 400 gives about 0.133, and 1.5 times that is 0.2. The image is still drawn
        // shrunk, so it needs a filtered copy, and a fit made by mistake would change the scale.
        view.setScale(view.scale() * 1.5);
        view.setMarkupItems({MarkupItem{}});
        const double scale = view.scale();
        // copy() gives a bitmap with a cacheKey of its own, so one row's image cannot be taken for
        // that of another.
        const QImage image = big.copy();
        view.setImage(image, c.copiesMadeBeforehand ? ZoomableImageView::downscaledCopies(image) : QList<QImage>());
        EXPECT_EQ(view.grab().toImage().pixelColor(200, 200), c.meanwhile);
        // Grabs again on every try, because the change becomes visible only through a new paint.
        ASSERT_TRUE(test::waitUntil([&] { return view.grab().toImage().pixelColor(200, 200) == QColor(Qt::green); }));
        // Neither the swap nor the late arrival of the copies may fit the image anew.
        EXPECT_DOUBLE_EQ(view.scale(), scale);
        EXPECT_EQ(view.markupItems().size(), 1);
    }
}

TEST_F(Canvas, SelectedTextShowsItsFrameAndRotationHandle)
{
    // White, so that the tinted frame stands out and has no blue of its own.
    QImage white(200, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    view.setImage(white);
    addItem(itemOf(MarkupItemKind::text, {{0, 20}}, QStringLiteral("Hi")));
    // Taken before the selection, to show that the points below are not coloured by the text
    // itself.
    const QImage plain = view.grab().toImage();
    view.selectMarkupItem(0);
    const QImage shot = view.grab().toImage();
    const QRectF box = *MarkupBounds::textBounds(view.markupItems()[0]);
    const QPointF top = onScreen(QPointF(box.center().x(), box.top()));
    // The stalk rises 5 + 22 points above the box, in view points whatever the zoom; the
    // side dots sit on the frame's left and right edges, 6 points out.
    const QPoint stalk(qRound(top.x()), qRound(top.y() - 15));
    // 27 + 5 = 32 points above the box, which is 5 beyond the end of the stalk.
    const QPoint ring(qRound(top.x()), qRound(top.y() - 27 - 5));
    const QPointF left = onScreen(QPointF(box.left(), box.center().y())) - QPointF(6, 0);
    for (const QPoint p : {stalk, ring, left.toPoint()}) {
        EXPECT_EQ(plain.pixelColor(p), QColor(Qt::white));
        const QColor c = shot.pixelColor(p);
        // White has no difference between blue and red, so 40 or more can only come from the frame
        // and its handle.
        EXPECT_GT(c.blue() - c.red(), 40) << p.x() << "," << p.y(); // accent-tinted
    }
}

// Without the fixture, because it needs a real window whose own action competes with the view for
// the same key.
TEST(CanvasShortcuts, CopyKeyFallsThroughToTheMenuWhenNothingCanBeCopied)
{
    QWidget window;
    int menuCopies = 0;
    // The window is the parent of both the action and the view and deletes them.
    auto* menuCopy = new QAction(&window);
    menuCopy->setShortcut(QKeySequence::Copy);
    QObject::connect(menuCopy, &QAction::triggered, [&menuCopies] { ++menuCopies; });
    // The shortcut works only when the action belongs to a widget of the active window.
    window.addAction(menuCopy);
    auto* view = new ZoomableImageView(&window);
    view->resize(400, 400);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    view->setImage(image);
    view->recomputeFit();
    window.show();
    window.activateWindow();
    // Without an active window the shortcut would not fire and the first check would fail for the
    // wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setFocus();

    MarkupItem rectangle;
    rectangle.kind = MarkupItemKind::rectangle;
    rectangle.points = {{-10, -10}, {10, 10}};
    MarkupItem text;
    text.kind = MarkupItemKind::text;
    text.points = {{0, 0}};
    text.text = QStringLiteral("mine");
    view->setMarkupItems({rectangle, text});

    // The view has nothing to copy and lets the key go, so the window's action receives it.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(menuCopies, 1) << "nothing selected: the menu's copy";

    view->selectMarkupItem(1);
    // The same key with a selection: the view claims it and the action must not run as well.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(menuCopies, 1); // the canvas took the key
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

TEST_F(Canvas, RedoTakesAgainWhatUndoTookBackUntilANewEdit)
{
    view.setMarkupTool(MarkupTool::rectangle);
    drag({-40, -20}, {-10, 10}, 4);
    drag({10, -20}, {40, 10}, 4);
    // A move of the second rectangle, then a restyle of it.
    drag({25, -20}, {25, -30}, 4);
    // Starts from the view's own style, so that the colour is the one thing that changes.
    MarkupStyle blue = view.markupStyle();
    blue.strokeColor = MarkupColor::blue;
    view.applyMarkupStyle(blue);
    // The state that the redos have to reach again, in items, order and style.
    const QList<MarkupItem> edited = view.markupItems();
    EXPECT_FALSE(view.canRedo());

    // Four edits were made: two rectangles, the move and the restyle.
    for (int i = 0; i < 4; ++i)
        view.undoLastMarkup();
    EXPECT_TRUE(view.markupItems().isEmpty());
    EXPECT_FALSE(view.canUndo());
    for (int i = 0; i < 4; ++i)
        view.redoLastMarkup();
    EXPECT_EQ(view.markupItems(), edited);
    EXPECT_FALSE(view.canRedo());

    view.undoLastMarkup();
    EXPECT_TRUE(view.canRedo());
    // Starts below the first rectangle and clear of it, so it draws a new one.
    drag({-30, 20}, {-20, 40}, 2);
    EXPECT_FALSE(view.canRedo()) << "a new edit ends what could be redone";
    const qsizetype items = view.markupItems().size();
    // With nothing to redo the call has to leave the items as they are.
    view.redoLastMarkup();
    EXPECT_EQ(view.markupItems().size(), items);
}

TEST_F(Canvas, APressWithCtrlDrawsNothingAndTheDragCarriesThePictureAndItsFile)
{
    // Only the address is needed; the test never opens the file.
    view.setLoadedURL(QUrl::fromLocalFile(QStringLiteral("/photos/a.png")));
    view.setMarkupTool(MarkupTool::sketch);
    const QPointF at = onScreen({0, 0});
    // Built by hand, since the fixture's helpers send no modifier keys.
    QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::ControlModifier);
    QApplication::sendEvent(&view, &release);
    EXPECT_TRUE(view.markupItems().isEmpty()) << "a press with Ctrl is no stroke";

    // Covers the left half, so its outline runs along the image's left edge, where the pixel is
    // checked below.
    addItem(itemOf(MarkupItemKind::rectangle, {{-100, -50}, {0, 50}}));
    // The caller owns the returned data, and nothing else here would delete it.
    std::unique_ptr<QMimeData> data(view.imageDragData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/photos/a.png"))});
    ASSERT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    const QImage dropped = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    // The picture has the size of the image, not the 400 × 200 it takes up on the canvas.
    ASSERT_EQ(dropped.size(), QSize(200, 100));
    // The image is Qt::gray, with a red value of 160, so 255 comes from the outline.
    EXPECT_EQ(dropped.pixelColor(0, 50).red(), 255) << "the rectangle's red outline is in the picture";
}

TEST_F(Canvas, SelectAllFramesEveryItemAndAStyleChangeReachesEachOnlyInWhatChanged)
{
    MarkupItem blueLine = itemOf(MarkupItemKind::line, {{-80, -30}, {-20, -30}});
    blueLine.style.strokeColor = MarkupColor::blue;
    MarkupItem greenBox = itemOf(MarkupItemKind::rectangle, {{20, 10}, {60, 40}});
    greenBox.style.strokeColor = MarkupColor::green;
    addItem(blueLine);
    addItem(greenBox);
    addItem(itemOf(MarkupItemKind::backgroundRemoval, {{0, 0}}));
    // The same canvas without a selection; only the frames can make the later grab differ.
    const QImage plain = view.grab().toImage();
    view.selectAllMarkup();
    EXPECT_EQ(view.selectedIndices(), (QList<int>{0, 1})) << "what cannot be seen is not selected";
    const QImage framed = view.grab().toImage();
    for (QPointF corner : {QPointF(-80, -30), QPointF(60, 40)}) {
        // Just outside each item, where its frame runs.
        const QPoint p = (onScreen(corner) + QPointF(corner.x() < 0 ? -6 : 6, 0)).toPoint();
        EXPECT_NE(framed.pixelColor(p), plain.pixelColor(p)) << p.x() << "," << p.y();
    }

    // Taken from the current style and changed in one field. The view has to find that field and
    // leave the two colours, which differ from each other, alone.
    MarkupStyle wider = view.markupStyle();
    wider.lineWidth = 9;
    view.applyMarkupStyle(wider);
    EXPECT_EQ(view.markupItems()[0].style.lineWidth, 9);
    EXPECT_EQ(view.markupItems()[1].style.lineWidth, 9);
    EXPECT_EQ(view.markupItems()[0].style.strokeColor, MarkupColor::blue);
    EXPECT_EQ(view.markupItems()[1].style.strokeColor, MarkupColor::green);
    // One undo takes the wider line from both items, back to the default of 3.
    view.undoLastMarkup();
    EXPECT_EQ(view.markupItems()[0].style.lineWidth, 3);

    // A press on one of them moves both.
    view.setMarkupTool(MarkupTool::rectangle);
    view.selectAllMarkup();
    // Pressed on the top edge of the box and moved by (0, -10). The line moves too, though the
    // pointer never touched it.
    drag({40, 10}, {40, 0}, 3);
    EXPECT_EQ(view.markupItems()[0].points.first(), QPointF(-80, -40));
    EXPECT_EQ(view.markupItems()[1].points.first(), QPointF(20, 0));
}
