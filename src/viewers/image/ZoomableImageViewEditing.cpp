// The canvas's input: presses, drags and releases become new items, moves, text transforms,
// area outlines or pans; keys delete, copy and paste; the wheel and pinch zoom.

#include "markup/MarkupBounds.h"
#include "markup/MarkupClipboard.h"
#include "markup/MarkupHitTesting.h"
#include "viewers/image/ZoomableImageView.h"
#include "platform/DesktopServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

namespace quillet {

namespace {
constexpr qsizetype maxUndoSnapshots = 100;

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

bool isFreehandOrBrush(MarkupItemKind kind)
{
    return kind == MarkupItemKind::sketch || kind == MarkupItemKind::draw
        || kind == MarkupItemKind::signature || isPrivacyKind(kind);
}
} // namespace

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
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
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
    mouseDown(event->position(), 2);
    event->accept();
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    mouseDragged(event->position());
    event->accept();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    mouseUp();
    event->accept();
}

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

void ZoomableImageView::markupPress(QPointF p, int clickCount)
{
    const MarkupTool tool = m_markupTool;
    // Brushes and instant alpha work on the whole bitmap, which an image shown by tiles lacks.
    if (m_tiled && (isPrivacyTool(tool) || tool == MarkupTool::instantAlpha))
        return;
    if (isSelectionTool(tool)) {
        clearMarkupItemSelection();
        m_selectionTool = tool;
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
        return;
    }

    if (isValidIndex(m_selectedItemIndex)) {
        const int index = *m_selectedItemIndex;
        if (const auto handle = hitTextTransformHandle(p, m_state.markupItems[index])) {
            beginTextTransform(*handle, index, p);
            return;
        }
    }

    if (!ignoresExistingItems(tool)) {
        if (const std::optional<int> hit = markupItemIndex(p)) {
            const int index = *hit;
            selectMarkupItem(index);
            const MarkupItem& item = m_state.markupItems[index];
            if (clickCount > 1 && isTextKind(item.kind)) {
                promptForText(p, item.kind == MarkupItemKind::note, index);
                update();
                return;
            }
            m_movingItemIndex = index;
            m_moveStartPoint = p;
            m_moveOriginalPoints = item.points;
            m_moveUndoRecorded = false;
            update();
            return;
        }
    }

    if (tool == MarkupTool::instantAlpha) {
        clearMarkupItemSelection();
        pushMarkupUndoSnapshot();
        m_state.markupItems.append({MarkupItemKind::backgroundRemoval, {p}, QString(), m_markupStyle, 0});
        invalidateProcessedImage();
        notifyMarkupChanged();
    } else if (isTextEntryTool(tool)) {
        clearMarkupItemSelection();
        promptForText(p, tool == MarkupTool::note, std::nullopt);
    } else if (const std::optional<MarkupItemKind> kind = itemKind(tool)) {
        clearMarkupItemSelection();
        pushMarkupUndoSnapshot();
        m_state.markupItems.append({*kind, {p}, QString(), m_markupStyle, 0});
        m_activeItemIndex = int(m_state.markupItems.size() - 1);
    }
    update();
}

void ZoomableImageView::mouseDragged(QPointF v)
{
    // A drag that began as a pan stays one, whatever the tool.
    if (m_lastDragPoint) {
        pan(v);
        return;
    }
    const std::optional<QPointF> p = imagePoint(v);
    if (!m_markupEnabled || !p) {
        pan(v);
        return;
    }

    if (isSelectionTool(m_markupTool)) {
        if (!m_selectionStart) {
            if (!m_selectionPath.isEmpty())
                m_selectionPath.append(*p);
        } else {
            m_selectionRect = QRectF(*m_selectionStart, *p).normalized();
        }
        update();
        return;
    }

    if (isValidIndex(m_movingItemIndex) && m_moveStartPoint) {
        if (!m_moveUndoRecorded) {
            pushMarkupUndoSnapshot();
            m_moveUndoRecorded = true;
        }
        const QPointF delta = *p - *m_moveStartPoint;
        QList<QPointF> moved;
        moved.reserve(m_moveOriginalPoints.size());
        for (const QPointF& original : m_moveOriginalPoints)
            moved.append(original + delta);
        m_state.markupItems[*m_movingItemIndex].points = moved;
    } else if (isValidIndex(m_textTransformIndex) && m_textTransformAnchor && m_textTransformMode) {
        if (!m_textTransformUndoRecorded) {
            pushMarkupUndoSnapshot();
            m_textTransformUndoRecorded = true;
        }
        MarkupItem& item = m_state.markupItems[*m_textTransformIndex];
        const QPointF d = *p - *m_textTransformAnchor;
        if (*m_textTransformMode == TextTransformMode::rotate) {
            item.rotation = std::atan2(d.y(), d.x()) + m_textTransformOriginalRotation
                - m_textTransformStartAngle;
        } else {
            item.style.fontSize = std::clamp(m_textTransformOriginalFontSize
                                                 * std::max(length(d), 1.0)
                                                 / m_textTransformStartDistance,
                                             MarkupStyle::minimumFontSize, MarkupStyle::maximumFontSize);
            m_markupStyle = item.style;
            if (m_onMarkupStyleSelected)
                m_onMarkupStyleSelected(m_markupStyle);
        }
    } else if (isValidIndex(m_activeItemIndex)) {
        MarkupItem& item = m_state.markupItems[*m_activeItemIndex];
        if (isFreehandOrBrush(item.kind) || item.points.size() == 1)
            item.points.append(*p);
        else
            item.points[1] = *p;
    } else {
        pan(v);
    }
    update();
}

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
    m_selectionStart.reset();
    m_lastDragPoint.reset();
    resetCursorRects();
}

void ZoomableImageView::pan(QPointF v)
{
    if (m_lastDragPoint) {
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

void ZoomableImageView::selectMarkupItem(int index)
{
    if (index < 0 || index >= m_state.markupItems.size())
        return;
    m_selectedItemIndex = index;
    m_markupStyle = m_state.markupItems[index].style;
    if (m_onMarkupStyleSelected)
        m_onMarkupStyleSelected(m_markupStyle);
    update();
}

void ZoomableImageView::clearMarkupItemSelection()
{
    m_selectedItemIndex.reset();
    m_movingItemIndex.reset();
    m_moveStartPoint.reset();
    m_moveOriginalPoints.clear();
    m_moveUndoRecorded = false;
    m_textTransformMode.reset();
    m_textTransformIndex.reset();
    m_textTransformAnchor.reset();
    m_textTransformUndoRecorded = false;
    update();
}

void ZoomableImageView::clearAreaSelection()
{
    m_selectionRect.reset();
    m_selectionStart.reset();
    m_selectionPath.clear();
    update();
}

void ZoomableImageView::beginTextTransform(TextTransformMode mode, int index, QPointF at)
{
    if (!isValidIndex(index) || m_state.markupItems[index].points.isEmpty())
        return;
    const MarkupItem& item = m_state.markupItems[index];
    const QPointF anchor = item.points.first();
    m_textTransformMode = mode;
    m_textTransformIndex = index;
    m_textTransformAnchor = anchor;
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
    QPointer<ZoomableImageView> self(this);
    DesktopServices::shared().promptForText(
        request, [self, at, note, editingIndex](std::optional<QString> text) {
            if (!self)
                return;
            self->m_promptPending = false;
            if (text)
                self->commitPromptedText(at, note, editingIndex, *text);
        });
}

void ZoomableImageView::commitPromptedText(QPointF at, bool note, std::optional<int> editingIndex,
                                           const QString& text)
{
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
                              m_markupStyle, 0});
        index = int(m_state.markupItems.size() - 1);
    }
    selectMarkupItem(index);
    update();
    notifyMarkupChanged();
}

// --- commands -------------------------------------------------------------------------------

void ZoomableImageView::pushMarkupUndoSnapshot()
{
    m_markupUndoStack.append(m_state.markupItems);
    while (m_markupUndoStack.size() > maxUndoSnapshots)
        m_markupUndoStack.removeFirst();
}

void ZoomableImageView::undoLastMarkup()
{
    if (m_selectionRect || !m_selectionPath.isEmpty()) {
        clearAreaSelection();
        return;
    }
    if (!m_markupUndoStack.isEmpty()) {
        m_state.markupItems = m_markupUndoStack.takeLast();
        clearMarkupItemSelection();
    } else if (!m_state.markupItems.isEmpty()) {
        if (m_selectedItemIndex && *m_selectedItemIndex == m_state.markupItems.size() - 1)
            clearMarkupItemSelection();
        m_state.markupItems.removeLast();
    } else {
        return;
    }
    invalidateProcessedImage();
    notifyMarkupChanged();
}

bool ZoomableImageView::deleteSelectedMarkup()
{
    if (!isValidIndex(m_selectedItemIndex))
        return false;
    pushMarkupUndoSnapshot();
    m_state.markupItems.removeAt(*m_selectedItemIndex);
    clearMarkupItemSelection();
    invalidateProcessedImage();
    notifyMarkupChanged();
    return true;
}

void ZoomableImageView::applyMarkupStyle(const MarkupStyle& style)
{
    m_markupStyle = style;
    if (!isValidIndex(m_selectedItemIndex)
        || m_state.markupItems[*m_selectedItemIndex].kind == MarkupItemKind::backgroundRemoval)
        return;
    pushMarkupUndoSnapshot();
    m_state.markupItems[*m_selectedItemIndex].style = style;
    update();
    notifyMarkupChanged();
}

bool ZoomableImageView::copySelectedMarkup()
{
    if (!isValidIndex(m_selectedItemIndex))
        return false;
    return MarkupClipboard::copy(m_state.markupItems[*m_selectedItemIndex]);
}

bool ZoomableImageView::pasteCopiedMarkup()
{
    std::optional<MarkupItem> candidate = MarkupClipboard::pasteCandidate();
    if (!candidate || !isTextKind(candidate->kind))
        return false;
    pushMarkupUndoSnapshot();
    QPointF base(0, 0);
    if (isValidIndex(m_selectedItemIndex) && !m_state.markupItems[*m_selectedItemIndex].points.isEmpty())
        base = m_state.markupItems[*m_selectedItemIndex].points.first();
    const double d = 16 / std::max(m_state.scale, 0.01);
    candidate->points = {base + QPointF(d, d)};
    m_state.markupItems.append(*candidate);
    selectMarkupItem(int(m_state.markupItems.size() - 1));
    update();
    notifyMarkupChanged();
    return true;
}

// --- keys, wheel, pinch -------------------------------------------------------------------

namespace {
// Copy and paste answer to Ctrl alone: with Shift as well the key is someone else's.
bool isPlainControl(const QKeyEvent* event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}
} // namespace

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
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta().y();
        k = 0.012;
    } else {
        // One notch is 120 eighths of a degree and scrolls the desktop's number of lines.
        delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
        k = 0.02;
    }
    const double factor = std::exp(k * std::clamp(delta, -12.0, 12.0));
    zoom(m_state.scale * factor, event->position());
    event->accept();
}

} // namespace quillet
