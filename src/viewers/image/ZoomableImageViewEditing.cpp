// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's input: presses, drags and releases become new items, moves, text transforms,
// area outlines or pans; keys delete, copy and paste; the wheel and pinch zoom.

#include "markup/MarkupBounds.h"
#include "markup/FlattenedImageMimeData.h"
#include "markup/MarkupClipboard.h"
#include "markup/MarkupHitTesting.h"
#include "viewers/image/ZoomableImageView.h"
#include "platform/DesktopServices.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

namespace quillet {

namespace {
// Turns mouse, key, wheel and pinch events into changes of m_state. A press settles what the
// gesture is and records it in optional members such as m_lastDragPoint, m_movingItemIndex or
// m_activeItemIndex; each move reads them to know what to change, and the release clears them and
// reports the result. An undo snapshot holds the state before a change, so it must be pushed
// before the items are touched. Selection and gestures refer to items by their position in the
// list, so code that reorders or shortens the list has to check those positions again or clear
// them.
constexpr qsizetype maxUndoSnapshots = 100;
// Pixels the history may hold besides the image shown: a few full-size photos.
constexpr qint64 maxHistoryPixelBytes = qint64(512) << 20;

// `item` with the fields in which `to` differs from `from` taken from `to`.
MarkupStyle withChanges(MarkupStyle item, const MarkupStyle& from, const MarkupStyle& to)
{
    // Copies one field, named by a pointer to member, if the two styles disagree on it. With line
    // width 2 in `from` and 5 in `to`, the item gets 5, while a colour equal in both leaves the
    // item its own.
    const auto take = [&](auto member) {
        if (!(from.*member == to.*member))
            item.*member = to.*member;
    };
    // The fields are listed by hand: one added to MarkupStyle but not here would not reach the
    // items when several are restyled together.
    take(&MarkupStyle::strokeColor);
    take(&MarkupStyle::fillColor);
    take(&MarkupStyle::customStrokeColor);
    take(&MarkupStyle::customFillColor);
    take(&MarkupStyle::lineWidth);
    take(&MarkupStyle::privacyBrushSize);
    take(&MarkupStyle::privacyEdgeSoftness);
    take(&MarkupStyle::dashStyle);
    take(&MarkupStyle::arrowAtStart);
    take(&MarkupStyle::arrowAtEnd);
    take(&MarkupStyle::hasShadow);
    take(&MarkupStyle::arrowHeadLength);
    take(&MarkupStyle::fontSize);
    take(&MarkupStyle::fontFamily);
    take(&MarkupStyle::isBold);
    take(&MarkupStyle::isItalic);
    take(&MarkupStyle::isUnderlined);
    take(&MarkupStyle::textAlignment);
    return item;
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// Tells mouseDragged which items collect a point for every move; the other kinds keep two points,
// the press and the present pointer.
bool isFreehandOrBrush(MarkupItemKind kind)
{
    return kind == MarkupItemKind::sketch || kind == MarkupItemKind::draw
        || kind == MarkupItemKind::signature || isPrivacyKind(kind);
}
} // namespace

MarkupStyle ZoomableImageView::styleForNewItem() const
{
    return newItemStyle(m_markupStyle, m_state.scale, m_lengthsFollowingZoom);
}

// Checks the range alone, not that the same item still sits there. The empty case is tested first,
// so the dereference after it has a value.
bool ZoomableImageView::isValidIndex(std::optional<int> index) const
{
    return index && *index >= 0 && *index < m_state.markupItems.size();
}

void ZoomableImageView::notifyMarkupChanged()
{
    if (m_onMarkupChanged)
        m_onMarkupChanged();
}

// --- mouse --------------------------------------------------------------------------------

void ZoomableImageView::mousePressEvent(QMouseEvent* event)
{
    // The middle button pans whatever the tool, as in other viewers.
    if (event->button() == Qt::MiddleButton && !(event->buttons() & Qt::LeftButton)) {
        // Setting this point is what makes the gesture a pan: mouseDragged and mouseMoveEvent both
        // look for it. mouseDown is skipped, so the markup tool sees nothing of the press.
        m_lastDragPoint = event->position();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // With Ctrl held the image itself is dragged out; drawing and panning are left alone.
    if (event->modifiers() & Qt::ControlModifier && !m_image.isNull()) {
        m_dragOutStart = event->position();
        event->accept();
        return;
    }
    mouseDown(event->position(), 1);
    event->accept();
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt sends press, release, double click, release, so the first click has already gone through
    // mouseDown with a count of 1. This event stands in for the second press.
    mouseDown(event->position(), 2);
    event->accept();
    if (!m_markupEnabled)
        Q_EMIT viewingDoubleClicked();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::MiddleButton && m_lastDragPoint) {
        pan(event->position());
        event->accept();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (m_dragOutStart) {
        if ((event->position() - *m_dragOutStart).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag starts, because startImageDrag does not return until the
            // drag has ended; a move or release handled meanwhile or afterwards must not find the
            // old starting point.
            m_dragOutStart.reset();
            startImageDrag();
        }
        event->accept();
        return;
    }
    mouseDragged(event->position());
    event->accept();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton && !(event->buttons() & Qt::LeftButton)) {
        m_lastDragPoint.reset();
        resetCursorRects();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Tests and clears in one step. A Ctrl press that never became a drag did not pass through
    // mouseDown, so mouseUp is skipped as well.
    if (std::exchange(m_dragOutStart, std::nullopt)) {
        event->accept();
        return;
    }
    mouseUp();
    event->accept();
}

// Chooses between editing and panning. Markup gets the point in image space; with markup off, or a
// press beside the image, the view point is kept instead, which commits the whole drag to panning.
void ZoomableImageView::mouseDown(QPointF v, int clickCount)
{
    const std::optional<QPointF> p = imagePoint(v);
    if (m_markupEnabled && p && canvasGeometry().isOnImage(*p)) {
        setFocus(Qt::MouseFocusReason);
        markupPress(*p, clickCount);
        return;
    }
    m_lastDragPoint = v;
}

// Tries the possible meanings of a press in order: an area outline, a handle of the one selected
// item, an existing item to move or edit, and last a new item. Handles come before items so that a
// handle lying over another item can still be grabbed.
void ZoomableImageView::markupPress(QPointF p, int clickCount)
{
    const MarkupTool tool = m_markupTool;
    // Brushes and instant alpha work on the whole bitmap, which an image shown by tiles lacks.
    if (m_tiled && (isPrivacyTool(tool) || tool == MarkupTool::instantAlpha))
        return;
    if (isSelectionTool(tool)) {
        clearMarkupItemSelection();
        m_selectionTool = tool;
        // The lasso tools leave m_selectionStart empty and the rectangular ones set it;
        // mouseDragged tells the two kinds of outline apart by that alone.
        if (tool == MarkupTool::lassoSelection || tool == MarkupTool::smartLasso) {
            m_selectionStart.reset();
            m_selectionRect.reset();
            m_selectionPath = {p};
        } else {
            m_selectionStart = p;
            m_selectionRect = QRectF(p, QSizeF(0, 0));
            m_selectionPath.clear();
        }
        update();
        notifySelectionChanged();
        return;
    }

    if (isValidIndex(m_selectedItemIndex) && m_alsoSelected.isEmpty()) {
        const int index = *m_selectedItemIndex;
        if (const auto handle = hitTextTransformHandle(p, m_state.markupItems[index])) {
            beginTextTransform(*handle, index, p);
            return;
        }
    }

    if (!ignoresExistingItems(tool)) {
        if (const std::optional<int> hit = markupItemIndex(p)) {
            const int index = *hit;
            // Pressed on one of several selected items: they move together.
            const QList<int> together = selectedIndices();
            // With items 1, 3 and 4 selected, a press on 3 moves all three, while a press on 2
            // drops that selection and takes 2 alone.
            const bool movesSelection = together.size() > 1 && together.contains(index);
            if (!movesSelection)
                selectMarkupItem(index);
            const MarkupItem& item = m_state.markupItems[index];
            if (clickCount > 1 && isTextKind(item.kind)) {
                // When the item belongs to a selection of several, the step above left that
                // selection standing, so the item is now selected by itself before its text is
                // edited.
                selectMarkupItem(index);
                promptForText(p, item.kind == MarkupItemKind::note, index);
                update();
                return;
            }
            // Nothing moves yet and no undo step is taken: a click that merely selects should
            // leave no step behind. mouseDragged takes the snapshot at the first movement.
            m_movingItemIndex = index;
            m_moveStartPoint = p;
            m_moveOriginalPoints.clear();
            for (int moving : movesSelection ? together : QList<int>{index})
                m_moveOriginalPoints.append({moving, m_state.markupItems[moving].points});
            m_moveUndoRecorded = false;
            update();
            return;
        }
    }

    if (tool == MarkupTool::instantAlpha) {
        clearMarkupItemSelection();
        pushMarkupUndoSnapshot();
        // This item is complete with its one point. m_activeItemIndex stays unset, so a drag does
        // not extend it, and the change is reported here rather than left to mouseUp.
        m_state.markupItems.append({MarkupItemKind::backgroundRemoval, {p}, QString(), m_markupStyle, 0});
        invalidateProcessedImage();
        notifyMarkupChanged();
    } else if (isTextEntryTool(tool)) {
        clearMarkupItemSelection();
        promptForText(p, tool == MarkupTool::note, std::nullopt);
    } else if (const std::optional<MarkupItemKind> kind = itemKind(tool)) {
        clearMarkupItemSelection();
        pushMarkupUndoSnapshot();
        // Starts with the pressed point alone; mouseDragged adds the rest. The snapshot was taken
        // before the append, so one undo removes the whole item however long the stroke became.
        m_state.markupItems.append({*kind, {p}, QString(), styleForNewItem(), 0});
        m_activeItemIndex = int(m_state.markupItems.size() - 1);
    }
    update();
}

// Continues what the press began, checked in a fixed order: pan, area outline, moving items, text
// transform, item being drawn. If none applies the drag becomes a pan.
void ZoomableImageView::mouseDragged(QPointF v)
{
    // A drag that began as a pan stays one, whatever the tool.
    if (m_lastDragPoint) {
        pan(v);
        return;
    }
    const std::optional<QPointF> p = imagePoint(v);
    if (!m_markupEnabled || !p) {
        // The first call to pan merely stores the point, and from then on the test at the top
        // keeps the rest of the drag a pan.
        pan(v);
        return;
    }

    if (isSelectionTool(m_markupTool)) {
        if (!m_selectionStart) {
            // An empty path means no lasso was begun by a press, so the drag must not start one
            // midway.
            if (!m_selectionPath.isEmpty())
                m_selectionPath.append(*p);
        } else {
            // Dragging up or left gives a negative size, which normalized turns round: from (50,
            // 40) to (20, 10) becomes a rectangle at (20, 10), 30 by 30.
            m_selectionRect = QRectF(*m_selectionStart, *p).normalized();
        }
        update();
        return;
    }

    if (isValidIndex(m_movingItemIndex) && m_moveStartPoint) {
        // One snapshot for the whole gesture, at its first movement. Without the flag each mouse
        // move would add an undo step.
        if (!m_moveUndoRecorded) {
            pushMarkupUndoSnapshot();
            m_moveUndoRecorded = true;
        }
        // Measured from the press, not from the last move, and applied to the saved points, so
        // nothing accumulates. Pressed at (10, 10) and now at (15, 12), a point that began at
        // (100, 50) goes to (105, 52); back at (10, 10) it returns exactly.
        const QPointF delta = *p - *m_moveStartPoint;
        for (const auto& [index, originals] : std::as_const(m_moveOriginalPoints)) {
            if (!isValidIndex(index))
                continue;
            QList<QPointF> moved;
            moved.reserve(originals.size());
            for (const QPointF& original : originals)
                moved.append(original + delta);
            m_state.markupItems[index].points = moved;
        }
    } else if (isValidIndex(m_textTransformIndex) && m_textTransformAnchor && m_textTransformMode) {
        if (!m_textTransformUndoRecorded) {
            pushMarkupUndoSnapshot();
            m_textTransformUndoRecorded = true;
        }
        MarkupItem& item = m_state.markupItems[*m_textTransformIndex];
        const QPointF d = *p - *m_textTransformAnchor;
        if (*m_textTransformMode == TextTransformMode::rotate) {
            // Adds the angle turned since the press to the original rotation, so the text does not
            // jump when the handle is grabbed. With 0.2 rad at the start, a quarter turn of the
            // pointer gives about 1.77.
            item.rotation = std::atan2(d.y(), d.x()) + m_textTransformOriginalRotation
                - m_textTransformStartAngle;
        } else {
            // Scales with the distance from the anchor: size 24 grabbed 50 away becomes 48 at 100,
            // before the limits apply. beginTextTransform keeps the starting distance at 1 or
            // more, so the division is by no less than that.
            item.style.fontSize = std::clamp(m_textTransformOriginalFontSize
                                                 * std::max(length(d), 1.0)
                                                 / m_textTransformStartDistance,
                                             MarkupStyle::minimumFontSize, MarkupStyle::maximumFontSize);
            // The current style follows the item, so the style controls told through the callback
            // and the next new item agree with the size just dragged.
            m_markupStyle = item.style;
            if (m_onMarkupStyleSelected)
                m_onMarkupStyleSelected(m_markupStyle);
        }
    } else if (isValidIndex(m_activeItemIndex)) {
        MarkupItem& item = m_state.markupItems[*m_activeItemIndex];
        // A line pressed at (0, 0) appends (3, 3) on the first move and then overwrites it with
        // (8, 5) on the next, staying at two points; a freehand stroke keeps all three. No
        // snapshot is needed here, as markupPress took one.
        if (isFreehandOrBrush(item.kind) || item.points.size() == 1)
            item.points.append(*p);
        else
            item.points[1] = *p;
    } else {
        pan(v);
    }
    update();
}

// Ends whichever gesture was running and clears all the gesture members, so that the next press
// starts from nothing. A text transform is reported only if it took a snapshot, that is, if the
// pointer moved.
void ZoomableImageView::mouseUp()
{
    if (m_activeItemIndex) {
        notifyMarkupChanged();
        m_activeItemIndex.reset();
        update();
    }
    if (m_movingItemIndex)
        notifyMarkupChanged();
    m_movingItemIndex.reset();
    m_moveStartPoint.reset();
    m_moveOriginalPoints.clear();
    m_moveUndoRecorded = false;
    if (m_textTransformIndex && m_textTransformUndoRecorded)
        notifyMarkupChanged();
    m_textTransformMode.reset();
    m_textTransformIndex.reset();
    m_textTransformAnchor.reset();
    m_textTransformUndoRecorded = false;
    // An outline drawn has come to its size.
    if (m_selectionStart || m_selectionPath.size() > 1)
        notifySelectionChanged();
    // The anchor of the drag goes, but m_selectionRect and m_selectionPath stay: the finished
    // outline remains until it is cleared or replaced.
    m_selectionStart.reset();
    m_lastDragPoint.reset();
    resetCursorRects();
}

void ZoomableImageView::pan(QPointF v)
{
    if (m_lastDragPoint) {
        // A panned image no longer counts as fitted; restoreSnapshot reads this flag to choose
        // between fitting again and keeping the offset within bounds.
        m_state.fitsWindow = false;
        m_state.offset += v - *m_lastDragPoint;
        constrainOffset();
    }
    m_lastDragPoint = v;
    setCursor(Qt::ClosedHandCursor);
    update();
}

// --- hit testing and selection ------------------------------------------------------------

std::optional<int> ZoomableImageView::markupItemIndex(QPointF at) const
{
    // Searched from the end, so where items overlap the one later in the list is hit.
    for (int i = int(m_state.markupItems.size()) - 1; i >= 0; --i)
        if (markupItem(m_state.markupItems[i], at))
            return i;
    return std::nullopt;
}

bool ZoomableImageView::markupItem(const MarkupItem& item, QPointF contains) const
{
    return MarkupHitTesting::markupItem(item, contains, m_state.scale);
}

std::optional<TextTransformMode> ZoomableImageView::hitTextTransformHandle(QPointF at,
                                                                           const MarkupItem& item) const
{
    return MarkupHitTesting::hitTextTransformHandle(at, item, m_state.scale);
}

// Makes this the one selected item and adopts its style as the current one, which both new items
// and the next applyMarkupStyle start from. An index out of range leaves the selection as it was.
void ZoomableImageView::selectMarkupItem(int index)
{
    if (index < 0 || index >= m_state.markupItems.size())
        return;
    m_selectedItemIndex = index;
    m_alsoSelected.clear();
    m_markupStyle = m_state.markupItems[index].style;
    if (m_onMarkupStyleSelected)
        m_onMarkupStyleSelected(m_markupStyle);
    update();
    notifySelectionChanged();
}

QList<int> ZoomableImageView::selectedIndices() const
{
    QList<int> indices;
    for (int index : m_alsoSelected)
        if (isValidIndex(index))
            indices.append(index);
    if (isValidIndex(m_selectedItemIndex))
        indices.append(*m_selectedItemIndex);
    // Others 1 and 4 with 2 as the main selection give 1, 2, 4. deleteSelectedMarkup relies on
    // this ascending order without duplicates, and copying keeps the list order through it.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

void ZoomableImageView::selectMarkupItems(const QList<int>& indices)
{
    QList<int> valid;
    // Items for which markupBounds gives nothing are left out, so selecting all may select fewer
    // than the list holds.
    for (int index : indices)
        if (isValidIndex(index) && MarkupBounds::markupBounds(m_state.markupItems[index], m_state.scale))
            valid.append(index);
    if (valid.size() == 1)
        return selectMarkupItem(valid.first());
    clearMarkupItemSelection();
    if (valid.isEmpty())
        return;
    // The current style stays: a change made now reaches each item only in what it changes.
    m_selectedItemIndex = valid.takeLast();
    m_alsoSelected = valid;
    update();
    notifySelectionChanged();
}

void ZoomableImageView::selectAllMarkup()
{
    QList<int> all;
    for (int i = 0; i < m_state.markupItems.size(); ++i)
        all.append(i);
    selectMarkupItems(all);
}

bool ZoomableImageView::hasSelectedMarkup() const
{
    return isValidIndex(m_selectedItemIndex);
}

void ZoomableImageView::notifySelectionChanged()
{
    if (m_onSelectionChanged)
        m_onSelectionChanged();
}

// Also abandons a move or text transform in progress, since these hold indices and saved points of
// the same list. m_activeItemIndex is left alone.
void ZoomableImageView::clearMarkupItemSelection()
{
    const bool hadSelection = isValidIndex(m_selectedItemIndex);
    m_selectedItemIndex.reset();
    m_alsoSelected.clear();
    m_movingItemIndex.reset();
    m_moveStartPoint.reset();
    m_moveOriginalPoints.clear();
    m_moveUndoRecorded = false;
    m_textTransformMode.reset();
    m_textTransformIndex.reset();
    m_textTransformAnchor.reset();
    m_textTransformUndoRecorded = false;
    update();
    if (hadSelection)
        notifySelectionChanged();
}

void ZoomableImageView::clearAreaSelection()
{
    const bool hadOutline = m_selectionRect || !m_selectionPath.isEmpty();
    m_selectionRect.reset();
    m_selectionStart.reset();
    m_selectionPath.clear();
    update();
    if (hadOutline)
        notifySelectionChanged();
}

// Records where the gesture starts, so that mouseDragged can work from the original size and
// rotation each time. The item's first point is the anchor; an item without points has none and
// starts nothing. No snapshot is taken until the pointer moves.
void ZoomableImageView::beginTextTransform(TextTransformMode mode, int index, QPointF at)
{
    if (!isValidIndex(index) || m_state.markupItems[index].points.isEmpty())
        return;
    const MarkupItem& item = m_state.markupItems[index];
    const QPointF anchor = item.points.first();
    m_textTransformMode = mode;
    m_textTransformIndex = index;
    m_textTransformAnchor = anchor;
    // At least 1, because font sizes are later divided by this distance and a press right on the
    // anchor would give zero.
    m_textTransformStartDistance = std::max(length(at - anchor), 1.0);
    m_textTransformStartAngle = std::atan2(at.y() - anchor.y(), at.x() - anchor.x());
    m_textTransformOriginalFontSize = item.style.fontSize;
    m_textTransformOriginalRotation = item.rotation;
    m_textTransformUndoRecorded = false;
}

// --- text prompt ----------------------------------------------------------------------------

void ZoomableImageView::promptForText(QPointF at, bool note, std::optional<int> editingIndex)
{
    // One question at a time: a second press while the prompt is up must not stack another.
    if (m_promptPending)
        return;
    const bool editing = isValidIndex(editingIndex);
    TextPromptRequest request;
    if (note)
        request.title = editing ? QStringLiteral("修改注释") : QStringLiteral("添加注释");
    else
        request.title = editing ? QStringLiteral("修改文字") : QStringLiteral("添加文字");
    request.confirmTitle = editing ? QStringLiteral("完成") : QStringLiteral("添加");
    request.cancelTitle = QStringLiteral("取消");
    request.placeholder = note ? QStringLiteral("输入注释内容") : QStringLiteral("输入文字");
    if (editing)
        request.initialText = m_state.markupItems[*editingIndex].text;
    request.icon = QApplication::windowIcon();
    request.parentWindow = window();

    m_promptPending = true;
    // The answer may come after the canvas is gone. The callback therefore holds a guarded pointer
    // that becomes null on destruction, and does not capture `this`.
    QPointer<ZoomableImageView> self(this);
    DesktopServices::shared().promptForText(
        request, [self, at, note, editingIndex](std::optional<QString> text) {
            if (!self)
                return;
            // Cleared before the text is looked at, so a cancelled prompt, which brings no text,
            // still allows the next one.
            self->m_promptPending = false;
            if (text)
                self->commitPromptedText(at, note, editingIndex, *text);
        });
}

void ZoomableImageView::commitPromptedText(QPointF at, bool note, std::optional<int> editingIndex,
                                           const QString& text)
{
    // Empty text changes nothing, also when editing: the item keeps its old text and no undo step
    // is made.
    if (text.isEmpty())
        return;
    pushMarkupUndoSnapshot();
    int index;
    // The list may have changed while the prompt was up; only a text item still there is edited.
    if (isValidIndex(editingIndex) && isTextKind(m_state.markupItems[*editingIndex].kind)) {
        index = *editingIndex;
        m_state.markupItems[index].text = text;
    } else {
        m_state.markupItems.append({note ? MarkupItemKind::note : MarkupItemKind::text, {at}, text,
                              styleForNewItem(), 0});
        index = int(m_state.markupItems.size() - 1);
    }
    selectMarkupItem(index);
    update();
    notifyMarkupChanged();
}

// --- commands -------------------------------------------------------------------------------

EditSnapshot ZoomableImageView::snapshot(bool withPixels) const
{
    EditSnapshot taken {m_state.markupItems, m_state.quarterTurns, m_state.isMirroredHorizontally,
                        m_state.isMirroredVertically, std::nullopt};
    if (withPixels)
        taken.pixels = EditSnapshot::Pixels {m_image, m_hasRasterEdits, m_state.imageAdjustments};
    return taken;
}

void ZoomableImageView::restoreSnapshot(const EditSnapshot& taken)
{
    m_state.markupItems = taken.markupItems;
    m_activeItemIndex.reset();
    // Compared before the turns are overwritten just below; afterwards the difference would be
    // lost.
    const bool turned = taken.quarterTurns != m_state.quarterTurns;
    m_state.quarterTurns = taken.quarterTurns;
    m_state.isMirroredHorizontally = taken.isMirroredHorizontally;
    m_state.isMirroredVertically = taken.isMirroredVertically;
    if (taken.pixels) {
        m_image = taken.pixels->image;
        m_hasRasterEdits = taken.pixels->hasRasterEdits;
        m_state.imageAdjustments = taken.pixels->imageAdjustments;
        m_previewingAdjustments = false;
        m_previewTimer.stop();
        // The bitmap may have another size now, so an outline drawn on the former one no longer
        // fits it.
        clearAreaSelection();
    }
    // A turn swaps the sides and new pixels may change the size, so a fitted image is fitted
    // again; otherwise the zoom stays and the offset is brought within bounds.
    if ((turned || taken.pixels) && m_state.fitsWindow)
        recomputeFit();
    else
        constrainOffset();
}

void ZoomableImageView::pushMarkupUndoSnapshot()
{
    recordUndoStep(snapshot(false));
}

// A new edit makes the undone steps meaningless, so redo is emptied. Undo and redo therefore
// append to the stacks directly instead of coming through here.
void ZoomableImageView::recordUndoStep(EditSnapshot before)
{
    m_markupUndoStack.append(std::move(before));
    m_markupRedoStack.clear();
    trimEditHistory();
}

void ZoomableImageView::trimEditHistory()
{
    while (m_markupUndoStack.size() > maxUndoSnapshots)
        m_markupUndoStack.removeFirst();
    // Replaced pixels are the dear part of the history: the oldest steps that hold some go first
    // once they would hold more than the budget.
    const auto heldBytes = [this] {
        // Bitmaps are told apart by cacheKey, and the shown one counts as already seen. Ten steps
        // sharing one bitmap cost it once, and steps sharing the shown image cost nothing.
        QSet<qint64> counted {m_image.cacheKey()};
        qint64 bytes = 0;
        for (const QList<EditSnapshot>* side : {&m_markupUndoStack, &m_markupRedoStack})
            for (const EditSnapshot& step : *side)
                if (step.pixels && !counted.contains(step.pixels->image.cacheKey())) {
                    counted.insert(step.pixels->image.cacheKey());
                    bytes += step.pixels->image.sizeInBytes();
                }
        return bytes;
    };
    // The budget is 536,870,912 bytes. Photos of 48 million pixels at 4 bytes take 192,000,000
    // each, so two replaced ones fit, and a third brings 576,000,000 and drops the oldest.
    while (heldBytes() > maxHistoryPixelBytes) {
        const auto oldest = std::find_if(m_markupUndoStack.begin(), m_markupUndoStack.end(),
                                         [](const EditSnapshot& step) { return step.pixels.has_value(); });
        // Redo steps count towards the total but are not dropped. When they alone hold the pixels
        // nothing is left to remove, and without this exit the loop would not end.
        if (oldest == m_markupUndoStack.end())
            break;
        // Everything older goes too: undo restores steps in sequence, and those before the dropped
        // pixels would be applied to the wrong bitmap.
        m_markupUndoStack.erase(m_markupUndoStack.begin(), oldest + 1);
    }
}

// Mirrors the branches of undoLastMarkup: an outline, a recorded step, or items without history. A
// case added there needs its counterpart here.
bool ZoomableImageView::canUndo() const
{
    return m_selectionRect || !m_selectionPath.isEmpty() || !m_markupUndoStack.isEmpty()
        || !m_state.markupItems.isEmpty();
}

bool ZoomableImageView::canRedo() const
{
    return !m_markupRedoStack.isEmpty();
}

void ZoomableImageView::redoLastMarkup()
{
    if (m_markupRedoStack.isEmpty())
        return;
    const EditSnapshot after = m_markupRedoStack.takeLast();
    // The present state is saved with pixels exactly when the step being restored replaces them,
    // so that undoing it can bring the present bitmap back. The redo stack must survive, hence no
    // recordUndoStep.
    m_markupUndoStack.append(snapshot(after.pixels.has_value()));
    restoreSnapshot(after);
    clearMarkupItemSelection();
    trimEditHistory();
    invalidateProcessedImage();
    notifyMarkupChanged();
}

void ZoomableImageView::undoLastMarkup()
{
    // A drawn outline is what undo removes first. It is not put on the redo stack, and the
    // recorded steps stay untouched.
    if (m_selectionRect || !m_selectionPath.isEmpty()) {
        clearAreaSelection();
        return;
    }
    if (!m_markupUndoStack.isEmpty()) {
        const EditSnapshot before = m_markupUndoStack.takeLast();
        m_markupRedoStack.append(snapshot(before.pixels.has_value()));
        restoreSnapshot(before);
        clearMarkupItemSelection();
    } else if (!m_state.markupItems.isEmpty()) {
        // Items can exist without recorded steps; then undo takes off the last one. The selection
        // is cleared only if it includes that item, as the other indices stay valid.
        if (selectedIndices().contains(int(m_state.markupItems.size() - 1)))
            clearMarkupItemSelection();
        m_markupRedoStack.append(snapshot(false));
        m_state.markupItems.removeLast();
    } else {
        return;
    }
    invalidateProcessedImage();
    notifyMarkupChanged();
}

bool ZoomableImageView::deleteSelectedMarkup()
{
    const QList<int> selected = selectedIndices();
    if (selected.isEmpty())
        return false;
    pushMarkupUndoSnapshot();
    // Removed from the back so the remaining indices stay right: for 1 and 3, taking 1 first would
    // move the other item to 2.
    for (auto index = selected.crbegin(); index != selected.crend(); ++index)
        m_state.markupItems.removeAt(*index);
    clearMarkupItemSelection();
    invalidateProcessedImage();
    notifyMarkupChanged();
    return true;
}

void ZoomableImageView::applyMarkupStyle(const MarkupStyle& style)
{
    // The former current style is kept as the baseline, against which withChanges finds what the
    // user has just altered.
    const MarkupStyle previous = std::exchange(m_markupStyle, style);
    QList<int> restyled = selectedIndices();
    // Instant alpha items keep their style. If nothing else is selected, just the current style
    // changes, with no undo step.
    restyled.removeIf([&](int index) { return m_state.markupItems[index].kind == MarkupItemKind::backgroundRemoval; });
    if (restyled.isEmpty())
        return;
    pushMarkupUndoSnapshot();
    if (restyled.size() == 1) {
        m_state.markupItems[restyled.first()].style = style;
    } else {
        // Several items keep their own looks but for what was just changed.
        for (int index : restyled)
            m_state.markupItems[index].style = withChanges(m_state.markupItems[index].style, previous, style);
    }
    update();
    notifyMarkupChanged();
}

bool ZoomableImageView::copySelectedMarkup()
{
    QList<MarkupItem> items;
    for (int index : selectedIndices())
        items.append(m_state.markupItems[index]);
    return MarkupClipboard::copy(items);
}

bool ZoomableImageView::cutSelectedMarkup()
{
    // Deletes only once the copy has succeeded; a failed copy leaves the items in place.
    return copySelectedMarkup() && deleteSelectedMarkup();
}

bool ZoomableImageView::pasteCopiedMarkup()
{
    std::optional<MarkupClipboard::Paste> paste = MarkupClipboard::paste();
    if (!paste || paste->items.isEmpty())
        return false;
    pushMarkupUndoSnapshot();
    // A step of 16 view pixels turned into image units: 8 at scale 2, 32 at scale 0.5. The lower
    // limit on the scale keeps the step from exceeding 1600.
    const double d = 16 / std::max(m_state.scale, 0.01);
    if (paste->fromRecord) {
        // A record is placed one step from the first point of the main selected item, or from the
        // image's origin if nothing is selected.
        QPointF base(0, 0);
        if (isValidIndex(m_selectedItemIndex) && !m_state.markupItems[*m_selectedItemIndex].points.isEmpty())
            base = m_state.markupItems[*m_selectedItemIndex].points.first();
        paste->items.first().points = {base + QPointF(d, d)};
    } else {
        // Each paste of the same copy lands one step further down and right of the last.
        const QPointF shift(d * (paste->earlierPastes + 1), d * (paste->earlierPastes + 1));
        for (MarkupItem& item : paste->items)
            for (QPointF& point : item.points)
                point += shift;
    }
    QList<int> pasted;
    for (const MarkupItem& item : std::as_const(paste->items)) {
        m_state.markupItems.append(item);
        pasted.append(int(m_state.markupItems.size() - 1));
    }
    if (pasted.size() == 1)
        selectMarkupItem(pasted.first());
    else
        selectMarkupItems(pasted);
    invalidateProcessedImage();
    update();
    notifyMarkupChanged();
    return true;
}

QMimeData* ZoomableImageView::imageDragData() const
{
    if (m_image.isNull())
        return nullptr;
    return new FlattenedImageMimeData(m_image, imageNominalSize(), m_state, m_loadedURL);
}

void ZoomableImageView::startImageDrag()
{
    QMimeData* data = imageDragData();
    if (!data)
        return;
    // Qt disposes of the drag object once the drag is over, and setMimeData hands it the data, so
    // neither is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QImage shown = displayCGImage();
    // The picture under the pointer fits within 128 by 128 and keeps its proportions: 4000 by 3000
    // becomes 128 by 96.
    if (!shown.isNull())
        drag->setPixmap(QPixmap::fromImage(shown.scaled(QSize(128, 128), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

// --- keys, wheel, pinch -------------------------------------------------------------------

namespace {
// Copy and paste answer to Ctrl alone: with Shift as well the key is someone else's.
bool isPlainControl(const QKeyEvent* event)
{
    // The keypad flag is masked out because it tells where a key sits, not that another modifier
    // is held.
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
} // namespace

// Qt asks with this event before it runs a shortcut, and accepting it makes the key arrive as an
// ordinary press instead. The work is done here, so m_swallowShortcutKey tells keyPressEvent to
// skip that press; otherwise one Ctrl+V would paste twice. If nothing was copied or pasted, the
// event is left for other shortcuts.
bool ZoomableImageView::handleShortcutOverride(QKeyEvent* event)
{
    if (!isPlainControl(event) || (event->key() != Qt::Key_C && event->key() != Qt::Key_V))
        return false;
    const bool handled = event->key() == Qt::Key_C ? copySelectedMarkup() : pasteCopiedMarkup();
    if (handled) {
        event->accept();
        m_swallowShortcutKey = true;
    }
    return handled;
}

bool ZoomableImageView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride
        && handleShortcutOverride(static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !imageNominalSize().isEmpty()) {
            // The gesture's value is a relative change: 0.1 enlarges by a tenth, -0.1 shrinks by a
            // tenth, about the point of the pinch.
            zoom(m_state.scale * (gesture->value() + 1), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void ZoomableImageView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isPlainControl(event) && (key == Qt::Key_C || key == Qt::Key_V)) {
        // Already acted on as a shortcut override.
        if (m_swallowShortcutKey) {
            m_swallowShortcutKey = false;
            event->accept();
            return;
        }
        if (key == Qt::Key_C ? copySelectedMarkup() : pasteCopiedMarkup()) {
            event->accept();
            return;
        }
    }
    // With nothing selected, deleteSelectedMarkup returns false and the key goes on to the base
    // class.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && deleteSelectedMarkup()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZoomableImageView::wheelEvent(QWheelEvent* event)
{
    if (imageNominalSize().isEmpty()) {
        event->ignore();
        return;
    }
    double delta;
    double k;
    // Devices that report pixels, such as touchpads, send many small steps, so they get their own
    // factor; a wheel without them is counted in lines.
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta().y();
        k = 0.012;
    } else {
        // One notch is 120 eighths of a degree and scrolls the desktop's number of lines.
        delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
        k = 0.02;
    }
    // The exponential makes equal steps in and out cancel. One notch at 3 lines gives exp(0.06),
    // about 1.06; the limit of 12 holds a single wheel event to exp(0.24), about 1.27.
    const double factor = std::exp(k * std::clamp(delta, -12.0, 12.0));
    zoom(m_state.scale * factor, event->position());
    event->accept();
}

} // namespace quillet
