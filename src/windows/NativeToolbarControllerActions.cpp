// SPDX-License-Identifier: GPL-3.0-or-later
// What the toolbar's controls do: model operations, the sidebar, mirror and export menus, the
// information popover, the share menu and the markup row under the toolbar.

#include "windows/NativeToolbarController.h"

#include "markup/MarkupTool.h"
#include "model/DocumentModel.h"
#include "panels/MarkupToolbarView.h"
#include "platform/DesktopServices.h"
#include "platform/SymbolIcon.h"
#include "windows/SegmentedControl.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {
// Turns toolbar clicks and menu choices into calls on the document model, and keeps the parts the
// toolbar itself owns in step with it. Segmented controls arrive here as a sender whose selected
// index picks the operation, and menus are built afresh at each opening from the model's state at
// that moment. Popups are placed in screen coordinates under the control or segment that opened
// them and destroy themselves on closing. Two pieces of state outlive a click: the window title
// put aside while the share menu is open, and whether the markup row is attached to the window.
bool selectedIsPDF(const DocumentModel* document)
{
    const std::optional<OpenFile> selected = document ? document->selectedFile() : std::nullopt;
    return selected && selected->kind == DocKind::pdf;
}

// Places a popup under a rectangle of a widget, centred on it and kept on the screen.
void placeBelow(QWidget* popup, QWidget* anchorWidget, const QRect& anchor)
{
    // QRect::bottom() is the last row inside the rectangle, so a 40 pixel high anchor starting at
    // 0 has bottom 39 and the popup is measured from row 40. Line and column are then mapped to
    // the screen, where popups are positioned.
    const QPoint bottomCentre = anchorWidget->mapToGlobal(QPoint(anchor.center().x(), anchor.bottom() + 1));
    // The popup's size is read here, so callers must have given it its final size before calling.
    QRect frame(QPoint(bottomCentre.x() - popup->width() / 2, bottomCentre.y() + 3), popup->size());
    if (QScreen* screen = anchorWidget->screen()) {
        const QRect available = screen->availableGeometry();
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // does not allow. With a screen spanning 0 to 1919 and a popup 250 wide, left is held
        // between 0 and 1669; a popup wider than the screen is pinned to the left edge.
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
        // Near the bottom of the screen the popup slides up, over its anchor if need be. One
        // taller than the screen starts at the top edge, so its beginning stays visible.
        frame.moveTop(std::min(frame.top(), std::max(available.top(), available.bottom() - frame.height())));
    }
    popup->move(frame.topLeft());
}
} // namespace

void NativeToolbarController::popUpBelow(QMenu* menu, QWidget* sender)
{
    // The menu is destroyed when it closes, so callers make a new one for each opening and must
    // not keep the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu hangs from the sender's leading corner: the left one normally, the right one in a
    // right-to-left layout, 3 pixels below the widget.
    const bool rightToLeft = sender->layoutDirection() == Qt::RightToLeft;
    menu->popup(sender->mapToGlobal(QPoint(rightToLeft ? sender->width() : 0, sender->height() + 3)));
}

void NativeToolbarController::toggleSidebar()
{
    if (m_document)
        m_document->setShowSidebar(!m_document->showSidebar());
}

void NativeToolbarController::showSidebarMenu(QWidget* sender)
{
    if (!m_document || !sender)
        return;
    auto* menu = new QMenu(sender);
    // The title is chosen from the sidebar's state at opening, which is sound because the menu is
    // not kept for a later one.
    menu->addAction(m_document->showSidebar() ? QStringLiteral("隐藏边栏") : QStringLiteral("显示边栏"), this,
                    &NativeToolbarController::toggleSidebar);
    menu->addSeparator();
    menu->addAction(QStringLiteral("缩略图"), this, &NativeToolbarController::showThumbnails);
    QAction* outline = menu->addAction(QStringLiteral("目录"), this, &NativeToolbarController::showOutline);
    // Disabled rather than left out, so the menu keeps the same entries for every file.
    // showOutline makes the same check again for itself.
    outline->setEnabled(m_document->selectedPDFHasOutline());
    QAction* sheet = menu->addAction(QStringLiteral("联系表"), this, &NativeToolbarController::showContactSheet);
    sheet->setEnabled(!m_document->openFiles().isEmpty());
    popUpBelow(menu, sender);
}

void NativeToolbarController::showThumbnails()
{
    if (!m_document)
        return;
    // Contact sheet mode is left first, then the sidebar's content is switched from the outline to
    // thumbnails, and the sidebar is opened even if it was hidden.
    m_document->setViewerMode(ViewerMode::single);
    m_document->setShowOutline(false);
    m_document->setShowSidebar(true);
}

void NativeToolbarController::showOutline()
{
    // Without an outline nothing changes at all: the viewer mode and the sidebar stay as they
    // were.
    if (!m_document || !m_document->selectedPDFHasOutline())
        return;
    m_document->setViewerMode(ViewerMode::single);
    m_document->setShowOutline(true);
    m_document->setShowSidebar(true);
}

void NativeToolbarController::showContactSheet()
{
    if (m_document)
        m_document->showContactSheet();
}

void NativeToolbarController::zoomAction(SegmentedControl* sender)
{
    if (!m_document)
        return;
    // The segment order is the contract with the control: 0 zooms out, 1 resets, 2 zooms in. An
    // index outside these does nothing.
    switch (sender->selectedSegment()) {
    case 0:
        m_document->zoomStep(-1);
        break;
    case 1:
        m_document->resetZoom();
        break;
    case 2:
        m_document->zoomStep(1);
        break;
    default:
        break;
    }
}

void NativeToolbarController::quickMarkupAction(SegmentedControl* sender)
{
    if (!m_document)
        return;
    if (sender->selectedSegment() == 0) {
        m_document->toggleMarkup();
        // The highlight is read back from the model after the toggle instead of trusting what the
        // click did to the control.
        sender->setSelected(0, m_document->isMarkupEnabled());
        sender->setSelected(1, false);
        updateMarkupAccessory();
        return;
    }
    // Segment 1 opens a menu and is not a state, so its highlight is dropped and segment 0 is set
    // back to the model's value before the menu appears. Closing the menu without a choice then
    // leaves the control correct.
    sender->setSelected(0, m_document->isMarkupEnabled());
    sender->setSelected(1, false);
    auto* menu = new QMenu(sender);
    const std::pair<QString, MarkupTool> tools[] = {
        {QStringLiteral("草图"), MarkupTool::sketch},
        {QStringLiteral("绘图"), MarkupTool::draw},
        {QStringLiteral("文字"), MarkupTool::text},
    };
    for (const auto& [title, tool] : tools) {
        QAction* entry = menu->addAction(title);
        // The tool travels as its raw string in the action's data, and selectMarkupTool turns it
        // back into a MarkupTool.
        entry->setData(rawValue(tool));
        // Capturing the entry is sound because the lambda runs on that entry's own signal, and the
        // connection ends with the entry.
        connect(entry, &QAction::triggered, this, [this, entry] { selectMarkupTool(entry->data().toString()); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool rightToLeft = sender->layoutDirection() == Qt::RightToLeft;
    // Unlike popUpBelow, this uses the trailing corner, right in a left-to-right layout and left
    // otherwise, and leaves no gap.
    menu->popup(sender->mapToGlobal(QPoint(rightToLeft ? 0 : sender->width(), sender->height())));
}

void NativeToolbarController::selectMarkupTool(const QString& rawTool)
{
    // An unknown raw value gives no tool, and then neither the model nor the control is touched.
    const std::optional<MarkupTool> tool = markupToolFromRawValue(rawTool);
    if (!tool || !m_document)
        return;
    m_document->selectMarkupTool(*tool);
    if (m_quickMarkupControl) {
        // Segment 0 is lit outright here, whereas quickMarkupAction asks the model. The control
        // may not exist, in which case just the row is updated.
        m_quickMarkupControl->setSelected(0, true);
        m_quickMarkupControl->setSelected(1, false);
    }
    updateMarkupAccessory();
}

void NativeToolbarController::editingAction(SegmentedControl* sender)
{
    if (!m_document)
        return;
    switch (sender->selectedSegment()) {
    case 0:
        // Segment 0 works as a switch: from the contact sheet back to the single view, from any
        // other mode to the contact sheet.
        if (m_document->viewerMode() == ViewerMode::contactSheet)
            m_document->setViewerMode(ViewerMode::single);
        else
            m_document->showContactSheet();
        break;
    case 1:
        m_document->rotate();
        break;
    case 2:
        m_document->undoMarkup();
        break;
    default:
        break;
    }
}

void NativeToolbarController::showMirrorMenu(QWidget* sender)
{
    // No document is needed to open this menu; the two mirror slots check for one when they are
    // triggered.
    if (!sender)
        return;
    auto* menu = new QMenu(sender);
    menu->addAction(QStringLiteral("左右镜像"), this, &NativeToolbarController::mirrorHorizontally);
    menu->addAction(QStringLiteral("上下镜像"), this, &NativeToolbarController::mirrorVertically);
    popUpBelow(menu, sender);
}

void NativeToolbarController::mirrorHorizontally()
{
    if (m_document)
        m_document->mirrorHorizontally();
}

void NativeToolbarController::mirrorVertically()
{
    if (m_document)
        m_document->mirrorVertically();
}

void NativeToolbarController::showPDFImageExportMenu(QWidget* sender)
{
    // For an image, or with nothing selected, no menu opens.
    if (!sender || !selectedIsPDF(m_document))
        return;
    auto* menu = new QMenu(sender);
    menu->addAction(QStringLiteral("导出当前页为图片…"), this, &NativeToolbarController::exportCurrentPDFPageAsImage);
    menu->addAction(QStringLiteral("导出全部页面为图片…"), this, &NativeToolbarController::exportAllPDFPagesAsImages);
    popUpBelow(menu, sender);
}

void NativeToolbarController::exportCurrentPDFPageAsImage()
{
    if (m_document)
        m_document->exportPDFPagesAsImages(PDFImageExportScope::currentPage);
}

void NativeToolbarController::exportAllPDFPagesAsImages()
{
    if (m_document)
        m_document->exportPDFPagesAsImages(PDFImageExportScope::allPages);
}

void NativeToolbarController::infoShareAction(SegmentedControl* sender)
{
    // Every index other than 0 leads to the share menu, which is anchored to segment 1.
    if (sender->selectedSegment() == 0)
        showInfo(sender, 0);
    else
        showShare(sender, 1);
}

QRect NativeToolbarController::anchorRect(int index, const QWidget* control)
{
    // The segments are taken as one block centred in the control. With a width of 100 and segments
    // of 30 and 50, the inset is 10, so segment 1 starts at 10 + 30 = 40. Right to left it starts
    // at 100 - 10 - 30 - 50 = 10.
    const QRect bounds = control->rect();
    const auto* segmented = qobject_cast<const SegmentedControl*>(control);
    // Any other widget, or an index out of range, is anchored as a whole. The index is checked
    // against segmentCount(), so segmentWidths() must hold a width for each segment.
    if (!segmented || index < 0 || index >= segmented->segmentCount())
        return bounds;
    const QList<int> widths = segmented->segmentWidths();
    int total = 0;
    int before = 0;
    for (int i = 0; i < widths.size(); ++i) {
        total += widths[i];
        if (i < index)
            before += widths[i];
    }
    // Held at 0 when the segments together are wider than the control, so the block never starts
    // outside it.
    const int inset = std::max((bounds.width() - total) / 2, 0);
    const int x = control->layoutDirection() == Qt::RightToLeft
        ? bounds.left() + bounds.width() - inset - before - widths[index]
        : bounds.left() + inset + before;
    return QRect(x, bounds.top(), widths[index], bounds.height());
}

QSize NativeToolbarController::infoPopoverSize(int rowCount)
{
    // The 28 covers the layout's top and bottom margins of 14, so a change there belongs here too.
    // Three rows give 103; one row would give 53 and is raised to the minimum of 70.
    return QSize(250, std::max(25 * rowCount + 28, 70));
}

void NativeToolbarController::showInfo(SegmentedControl* control, int segment)
{
    if (!m_document || !m_window)
        return;
    const QList<FileInfo> rows = m_document->fileInfo();
    // An earlier popover is removed before a new one is made. Popovers also delete themselves on
    // closing, so m_infoPopover has to be a pointer that clears itself, or this would delete freed
    // memory.
    delete m_infoPopover;
    auto* popover = new QFrame(m_window, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(7);
    layout->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    for (const FileInfo& row : rows) {
        auto* line = new QLabel(row.label + QStringLiteral("    ") + row.value, popover);
        styleLabel(line, 12, LabelColor::primary);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line, 0, Qt::AlignLeading);
    }
    // The size is fixed before placeBelow, which centres the popover by its width and keeps it on
    // the screen by its height.
    popover->setFixedSize(infoPopoverSize(int(rows.size())));
    placeBelow(popover, control, anchorRect(segment, control));
    m_infoPopover = popover;
    popover->show();
}

QList<QAction*> NativeToolbarController::sharingServices(const QList<QAction*>& proposed, QObject* parent)
{
    // Files that are not PDFs get the proposed list back unchanged; for a PDF the two image
    // exports are appended after it, an order showShare relies on for its separator.
    if (!selectedIsPDF(m_document))
        return proposed;
    QIcon photo = SymbolIcon::icon(QStringLiteral("photo"), 16);
    // If the symbol yields no icon, a transparent 18 by 18 pixmap stands in, so the entries still
    // carry one.
    if (photo.isNull()) {
        QPixmap empty(18, 18);
        empty.fill(Qt::transparent);
        photo = QIcon(empty);
    }
    QList<QAction*> services = proposed;
    QPointer<NativeToolbarController> controller(this);
    const std::pair<QString, PDFImageExportScope> exports[] = {
        {QStringLiteral("导出当前页为图片…"), PDFImageExportScope::currentPage},
        {QStringLiteral("导出全部页面为图片…"), PDFImageExportScope::allPages},
    };
    for (const auto& [title, scope] : exports) {
        // The parent owns the new actions; showShare passes its menu, so they go when it closes.
        auto* service = new QAction(photo, title, parent);
        // A structured binding is captured by name only from clang 16 on.
        connect(service, &QAction::triggered, this, [controller, scope = scope] {
            // The document is looked up when the entry is triggered, not when the menu is built,
            // so it may have gone in between.
            if (controller && controller->m_document)
                controller->m_document->exportPDFPagesAsImages(scope);
        });
        services.append(service);
    }
    return services;
}

void NativeToolbarController::showShare(SegmentedControl* control, int segment)
{
    const std::optional<OpenFile> selected = m_document ? m_document->selectedFile() : std::nullopt;
    if (!selected || !m_window)
        return;
    // The address is copied into the entries, which therefore act on the file selected at opening
    // even if the selection changes later.
    const QUrl url = selected->url;
    auto* picker = new QMenu(control);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QList<QAction*> proposed;
    const std::pair<QString, std::function<void()>> entries[] = {
        {QStringLiteral("拷贝文件"), [url] { DesktopServices::shared().copyFileToClipboard(url); }},
        {QStringLiteral("通过邮件发送"), [url] { DesktopServices::shared().emailFile(url); }},
        {QStringLiteral("用默认应用打开"), [url] { DesktopServices::shared().openWithDefaultApplication(url); }},
    };
    for (const auto& [title, run] : entries) {
        auto* service = new QAction(title, picker);
        connect(service, &QAction::triggered, picker, run);
        proposed.append(service);
    }
    const QList<QAction*> services = sharingServices(proposed, picker);
    for (QAction* service : services) {
        // The separator goes before the first appended service. With three proposed entries and a
        // PDF, that is index 3 of five. For an image value(3) is out of range and gives null,
        // which matches no service, so no separator is added.
        if (service == services.value(proposed.size()))
            picker->addSeparator();
        picker->addAction(service);
    }
    connect(picker, &QMenu::aboutToHide, this, &NativeToolbarController::sharingServicePickerDidFinish);

    // Saved just once until the picker finishes. If a second picker opened before the first had
    // been put away, the title would already be blank, and saving it again would lose the real
    // one.
    if (!m_titleBeforeSharePicker) {
        m_titleBeforeSharePicker = m_window->windowTitle();
        m_filePathBeforeSharePicker = m_window->windowFilePath();
    }
    // The path is cleared along with the title, because Qt can fall back on the file name when a
    // window has no title of its own.
    m_window->setWindowFilePath(QString());
    m_window->setWindowTitle(QString());
    m_sharePicker = picker;
    // A menu that has not been shown has no reliable size yet. Polishing and adjusting give it
    // one, which placeBelow needs.
    picker->ensurePolished();
    picker->adjustSize();
    placeBelow(picker, control, anchorRect(segment, control));
    picker->popup(picker->pos());
}

void NativeToolbarController::sharingServicePickerDidFinish()
{
    // Runs when the share menu is about to hide, whether or not an entry was chosen, and puts back
    // what showShare saved.
    if (m_titleBeforeSharePicker && m_window) {
        m_window->setWindowFilePath(m_filePathBeforeSharePicker);
        m_window->setWindowTitle(*m_titleBeforeSharePicker);
    }
    // An empty optional means no title is put aside, which lets the next showShare save the
    // current one.
    m_titleBeforeSharePicker.reset();
    m_sharePicker = nullptr;
}

QToolBar* NativeToolbarController::makeMarkupAccessory(QMainWindow* window)
{
    auto* accessory = new QToolBar(window);
    // QMainWindow identifies toolbars by object name when it saves and restores its state.
    accessory->setObjectName(QStringLiteral("Quillet.markup"));
    accessory->setWindowTitle(QStringLiteral("标记"));
    accessory->setMovable(false);
    accessory->setFloatable(false);
    accessory->setContextMenuPolicy(Qt::PreventContextMenu);
    // Keeps the row out of the window's own list of toolbars, where it could be switched on or off
    // behind updateMarkupAccessory's back.
    accessory->toggleViewAction()->setVisible(false);
    accessory->setFixedHeight(markupAccessoryHeight);
    auto* container = new QWidget;
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    container->setFixedHeight(markupAccessoryHeight);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new MarkupToolbarView(m_document, container), 1, Qt::AlignVCenter);
    accessory->addWidget(container);
    // Starts hidden; updateMarkupAccessory decides on visibility when it attaches the row.
    accessory->hide();
    m_markupAccessoryContainer = container;
    return accessory;
}

void NativeToolbarController::updateMarkupAccessory()
{
    if (!m_window || !m_document)
        return;
    const std::optional<OpenFile> selected = m_document->selectedFile();
    // The row belongs to a selected image in the single view with markup on. A PDF or the contact
    // sheet takes it away even while markup stays enabled.
    const bool wanted = m_document->isMarkupEnabled() && selected && selected->kind == DocKind::image
        && m_document->viewerMode() == ViewerMode::single;
    if (wanted) {
        if (!m_markupAccessory)
            m_markupAccessory = makeMarkupAccessory(m_window);
        // The flag keeps repeated calls from adding another toolbar break each time. The break
        // puts the row on a line of its own.
        if (!m_isMarkupAccessoryAttached) {
            m_window->addToolBarBreak(Qt::TopToolBarArea);
            m_window->addToolBar(Qt::TopToolBarArea, m_markupAccessory);
            // The row is hidden when new and hidden again by removeToolBar, so it must be shown
            // explicitly, except during a presentation.
            m_markupAccessory->setVisible(!m_presenting);
        }
        m_isMarkupAccessoryAttached = true;
        return;
    }
    if (!m_isMarkupAccessoryAttached || !m_markupAccessory)
        return;
    if (m_markupAccessory->parentWidget() != m_window)
        return;
    // The break is found by the toolbar that follows it, so it has to go while the toolbar is
    // still in the window's layout.
    m_window->removeToolBarBreak(m_markupAccessory);
    // This takes the toolbar out of the layout and hides it without deleting it, so the same row
    // is attached again next time.
    m_window->removeToolBar(m_markupAccessory);
    m_isMarkupAccessoryAttached = false;
}

void NativeToolbarController::setPresenting(bool presenting)
{
    // Remembered so that a row attached during the presentation stays hidden until it ends.
    m_presenting = presenting;
    if (m_toolbar)
        m_toolbar->setVisible(!presenting);
    // A detached row is skipped, since making it visible would show it outside the toolbar layout.
    if (m_markupAccessory && m_isMarkupAccessoryAttached)
        m_markupAccessory->setVisible(!presenting);
}

} // namespace quillet
