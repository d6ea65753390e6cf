// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/NativeToolbarController.h"

#include "model/DocumentModel.h"
#include "platform/SymbolIcon.h"
#include "windows/ElidingLabel.h"
#include "windows/SegmentedControl.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QWidgetAction>

namespace quillet {

namespace {
constexpr int itemHeight = 32;
// Shared by the title item and both of its labels, so a long file name is elided at the item's
// edge instead of widening the toolbar.
constexpr int titleWidth = 180;

} // namespace

// The toolbar is assigned to m_toolbar before the items are made, because item() returns null
// without it. The items are filled in with m_building set, and the one update() at the end brings
// them all in line with the model.
NativeToolbarController::NativeToolbarController(QMainWindow* window, DocumentModel* document)
    : m_window(window)
    , m_document(document)
{
    followSearchesOf(document);
    m_pendingSearch.setSingleShot(true);
    m_pendingSearch.setInterval(searchDelayMs);
    connect(&m_pendingSearch, &QTimer::timeout, this, [this] {
        // The text is compared again when the timer fires: if the field has changed from
        // m_pendingSearchText by then, this round is dropped. A field that is gone counts as empty
        // text.
        const QString current = m_searchField ? m_searchField->text().trimmed() : QString();
        if (current == m_pendingSearchText)
            performSearch(current);
    });

    // A toolbar of its own per window: no two windows share one configuration.
    auto* toolbar = new QToolBar(window);
    // QMainWindow matches saved toolbar state by object name, so the name has to be unique, not
    // just descriptive.
    toolbar->setObjectName(QStringLiteral("Quillet.main.") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    toolbar->setWindowTitle(QStringLiteral("工具栏"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The main window's own context menu lists this action; hidden, it offers no way to switch the
    // toolbar off there.
    toolbar->toggleViewAction()->setVisible(false);
    m_toolbar = toolbar;
    m_building = true;
    for (const QString& identifier : defaultItemIdentifiers())
        toolbar->addAction(item(identifier));
    m_building = false;
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    toolbar->installEventFilter(this);
    addSearchStepKeys();
    update(document);
}

NativeToolbarController::~NativeToolbarController()
{
    // These are weak pointers: whatever the window has already destroyed reads as null here, and
    // deleting null does nothing. Deleting the toolbar takes its item actions with it, and they
    // take their widgets.
    delete m_infoPopover;
    delete m_markupAccessory;
    delete m_toolbar;
}

QStringList NativeToolbarController::defaultItemIdentifiers() const
{
    // The order is the layout from left to right; the flexible space after the title pushes the
    // search and the controls to the right edge. fitItemsToWidth() walks the same list, so an item
    // left out here is never shown or hidden by it.
    return {sidebarIdentifier, titleIdentifier, flexibleSpaceIdentifier, searchIdentifier,
            searchNavigationIdentifier, controlsIdentifier};
}

QStringList NativeToolbarController::allowedItemIdentifiers() const
{
    // Used to test whether an identifier is known, so unlike the default list its order has no
    // effect on the toolbar.
    return {sidebarIdentifier, titleIdentifier, flexibleSpaceIdentifier, controlsIdentifier, searchIdentifier,
            searchNavigationIdentifier};
}

QAction* NativeToolbarController::item(const QString& identifier)
{
    // Entries are weak, so an action that has been destroyed reads as null and the item is built
    // again.
    if (QAction* made = m_items.value(identifier))
        return made;
    if (!m_toolbar || !allowedItemIdentifiers().contains(identifier))
        return nullptr;
    QWidget* view = nullptr;
    if (identifier == sidebarIdentifier)
        view = makeSidebarItem();
    else if (identifier == titleIdentifier)
        view = makeTitleItem();
    else if (identifier == controlsIdentifier)
        view = makeControlsItem();
    else if (identifier == searchIdentifier)
        view = makeSearchItem();
    else if (identifier == searchNavigationIdentifier)
        view = makeSearchNavigationItem();
    else if (identifier == flexibleSpaceIdentifier) {
        // Expanding in width, it takes up the room the fixed items leave over.
        view = new QWidget;
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    if (!view)
        return nullptr;
    auto* action = new QWidgetAction(m_toolbar);
    action->setObjectName(identifier);
    action->setDefaultWidget(view);
    // Stored before update() runs, since fitItemsToWidth() finds items through this table. The
    // action belongs to the toolbar and the view to the action.
    m_items.insert(identifier, action);
    if (!m_building)
        update(m_document);
    return action;
}

// The secondary colour is the palette's own placeholder colour, read once here, so it suits the
// colour scheme in force when the label is made. The size is in pixels, which lets
// updateTitleLayout() stack the labels inside the fixed item height.
void NativeToolbarController::styleLabel(QLabel* label, int pixelSize, LabelColor color, QFont::Weight weight)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    if (color == LabelColor::secondary) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
        label->setPalette(palette);
    }
}

QToolButton* NativeToolbarController::button(const QString& symbol, qreal pointSize, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    // Reachable with Tab, but a click does not take the focus away from the pages or the search
    // field.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(itemHeight, itemHeight);
    button->setIcon(SymbolIcon::icon(symbol, pointSize));
    button->setIconSize(QSize(qRound(pointSize), qRound(pointSize)));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Drawn only if the symbol had no drawing.
    button->setText(toolTip);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    return button;
}

// Binds one member function to the control's activation and hands it the control, so a handler can
// ask it for details and place menus by it. The connection has this controller as context and ends
// with it.
SegmentedControl* NativeToolbarController::segmented(const QStringList& symbols,
                                                     void (NativeToolbarController::*action)(SegmentedControl*))
{
    auto* control = new SegmentedControl(symbols, 15);
    connect(control, &SegmentedControl::activated, this, [this, control, action] { (this->*action)(control); });
    return control;
}

QWidget* NativeToolbarController::makeSidebarItem()
{
    auto* stack = new QWidget;
    // The width is the sum of the parts: margins 7 and 6, buttons 24 and 12, a separator of 1 and
    // two gaps of 4 make 58. Change one of them and this number has to follow.
    stack->setFixedSize(58, itemHeight);
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(7, 0, 6, 0);
    layout->setSpacing(4);
    m_sidebarButton = button(QStringLiteral("sidebar.left"), 15, QStringLiteral("显示或隐藏边栏"));
    m_sidebarButton->setFixedWidth(24);
    connect(m_sidebarButton, &QToolButton::clicked, this, &NativeToolbarController::toggleSidebar);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedSize(1, 20);
    m_sidebarMenuButton = button(QStringLiteral("chevron.down"), 8, QStringLiteral("边栏菜单"));
    m_sidebarMenuButton->setFixedWidth(12);
    connect(m_sidebarMenuButton, &QToolButton::clicked, this, [this] { showSidebarMenu(m_sidebarMenuButton); });
    layout->addWidget(m_sidebarButton);
    layout->addWidget(separator);
    layout->addWidget(m_sidebarMenuButton);
    stack->setToolTip(QStringLiteral("边栏"));
    stack->setAccessibleName(stack->toolTip());
    return stack;
}

// The labels sit in the view without a layout; updateTitleLayout() places them by hand. They get
// their fonts first, because the placing is worked out from the font metrics.
QWidget* NativeToolbarController::makeTitleItem()
{
    auto* view = new QWidget;
    view->setFixedSize(titleWidth, itemHeight);
    view->setAccessibleName(QStringLiteral("文稿标题"));
    m_titleLabel = new ElidingLabel(Qt::ElideMiddle, view);
    styleLabel(m_titleLabel, 13, LabelColor::primary, QFont::DemiBold);
    m_subtitleLabel = new ElidingLabel(Qt::ElideRight, view);
    styleLabel(m_subtitleLabel, 10, LabelColor::secondary);
    m_subtitleLabel->hide();
    updateTitleLayout(false);
    return view;
}

void NativeToolbarController::updateTitleLayout(bool hasSubtitle)
{
    if (!m_titleLabel || !m_subtitleLabel)
        return;
    m_hasTwoLineTitle = hasSubtitle;
    const int titleHeight = m_titleLabel->fontMetrics().height();
    const int subtitleHeight = m_subtitleLabel->fontMetrics().height();
    // With a title 16 pixels high, the two-line form puts the title at y 1 and the subtitle at 1 +
    // 16 - 2 = 15. Alone, the title is centred at (32 - 16) / 2 = 8. The subtitle's visibility is
    // the caller's business.
    if (hasSubtitle) {
        m_titleLabel->setGeometry(0, 1, titleWidth, titleHeight);
        // The subtitle overlaps the title's line box by two pixels, as a two-line title does.
        m_subtitleLabel->setGeometry(0, 1 + titleHeight - 2, titleWidth, subtitleHeight);
    } else {
        m_titleLabel->setGeometry(0, (itemHeight - titleHeight) / 2, titleWidth, titleHeight);
    }
}

QWidget* NativeToolbarController::makeControlsItem()
{
    auto* stack = new QWidget;
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(controlsSpacing);
    layout->setAlignment(Qt::AlignVCenter);
    stack->setAccessibleName(QStringLiteral("查看与编辑"));

    m_zoomControl = segmented({QStringLiteral("minus.magnifyingglass"), QStringLiteral("1.magnifyingglass"),
                               QStringLiteral("plus.magnifyingglass")},
                              &NativeToolbarController::zoomAction);
    m_zoomControl->setToolTip(QStringLiteral("缩放"));
    m_zoomControl->setAccessibleName(m_zoomControl->toolTip());
    m_zoomControl->setSegmentToolTip(0, QStringLiteral("缩小"));
    m_zoomControl->setSegmentToolTip(1, QStringLiteral("实际大小"));
    m_zoomControl->setSegmentToolTip(2, QStringLiteral("放大"));

    // The second segment's symbol is set again at size 8, since segmented() gives all symbols the
    // same size.
    m_quickMarkupControl = segmented({QStringLiteral("pencil.tip"), QStringLiteral("chevron.down")},
                                     &NativeToolbarController::quickMarkupAction);
    m_quickMarkupControl->setTracking(SegmentedControl::Tracking::selectAny);
    m_quickMarkupControl->setSymbol(1, QStringLiteral("chevron.down"), 8);
    m_quickMarkupControl->setToolTip(QStringLiteral("标记"));
    m_quickMarkupControl->setAccessibleName(m_quickMarkupControl->toolTip());
    m_quickMarkupControl->setSegmentToolTip(0, QStringLiteral("显示或隐藏标记工具栏"));
    m_quickMarkupControl->setSegmentToolTip(1, QStringLiteral("标记工具"));

    // The order of the segments is a contract: update() enables them by index, 0 for the contact
    // sheet, 1 for rotating and 2 for undoing markup.
    m_editingControl = segmented({QStringLiteral("rectangle.grid.2x2"), QStringLiteral("rotate.right"),
                                  QStringLiteral("pencil.and.outline")},
                                 &NativeToolbarController::editingAction);
    m_editingControl->setToolTip(QStringLiteral("查看与编辑"));
    m_editingControl->setAccessibleName(m_editingControl->toolTip());
    m_editingControl->setSegmentToolTip(0, QStringLiteral("联系表"));
    m_editingControl->setSegmentToolTip(1, QStringLiteral("向右旋转"));
    m_editingControl->setSegmentToolTip(2, QStringLiteral("撤销上一个标记"));

    m_mirrorButton = button(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"), 15,
                            QStringLiteral("镜像"));
    m_mirrorButton->setAccessibleName(QStringLiteral("镜像"));
    // The button is passed along so that the menu can open beside it.
    connect(m_mirrorButton, &QToolButton::clicked, this, [this] { showMirrorMenu(m_mirrorButton); });

    m_pdfExportButton = button(QStringLiteral("square.and.arrow.down"), 15, QStringLiteral("将 PDF 导出为图片"));
    m_pdfExportButton->setAccessibleName(QStringLiteral("将 PDF 导出为图片"));
    connect(m_pdfExportButton, &QToolButton::clicked, this, [this] { showPDFImageExportMenu(m_pdfExportButton); });

    m_infoShareControl = segmented({QStringLiteral("info.circle"), QStringLiteral("square.and.arrow.up")},
                                   &NativeToolbarController::infoShareAction);
    m_infoShareControl->setToolTip(QStringLiteral("信息与共享"));
    m_infoShareControl->setAccessibleName(m_infoShareControl->toolTip());
    m_infoShareControl->setSegmentToolTip(0, QStringLiteral("信息"));
    m_infoShareControl->setSegmentToolTip(1, QStringLiteral("共享"));

    // The casts give the braced list one element type, which the loop needs to deduce it. The
    // order here is the order on screen.
    for (QWidget* control : {static_cast<QWidget*>(m_zoomControl), static_cast<QWidget*>(m_quickMarkupControl),
                             static_cast<QWidget*>(m_editingControl), static_cast<QWidget*>(m_mirrorButton),
                             static_cast<QWidget*>(m_pdfExportButton), static_cast<QWidget*>(m_infoShareControl)})
        layout->addWidget(control, 0, Qt::AlignVCenter);
    m_controlsStack = stack;
    // A first width with all controls counted; updateControlsWidth() narrows it once update() has
    // hidden those that do not apply.
    stack->setFixedSize(layout->sizeHint().width(), itemHeight);
    return stack;
}

// Adds up the controls that are not hidden and the gaps between them: three controls of 90, 90 and
// 60 need 240 + 2 * 10 = 260. The stack has a fixed width, so without this call it would keep room
// for hidden controls.
void NativeToolbarController::updateControlsWidth()
{
    if (!m_controlsStack)
        return;
    int width = 0;
    int visible = 0;
    for (QWidget* child : m_controlsStack->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() tells whether the control itself was hidden. isVisible() would also be false
        // while the window is not yet shown, and the width would come out as 0.
        if (child->isHidden())
            continue;
        // A control of fixed size fits exactly that size.
        width += child->sizeHint().expandedTo(child->minimumSize()).boundedTo(child->maximumSize()).width();
        ++visible;
    }
    width += controlsSpacing * std::max(visible - 1, 0);
    m_controlsStack->setFixedWidth(width);
}

bool NativeToolbarController::eventFilter(QObject* watched, QEvent* event)
{
    // The kind of event first: the toolbar and the field tell of their children while they are
    // being destroyed, when they can no longer be looked at as what they were.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == m_toolbar)
        fitItemsToWidth();
    if (event->type() == QEvent::KeyPress && watched == m_searchField) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Consumed here, so Escape in the field does not go on to the field itself or to its
        // parents.
        if (key->key() == Qt::Key_Escape) {
            searchFieldEscapePressed();
            return true;
        }
        // The field itself takes Shift+Return for a plain Return.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries the keypad modifier, so it is masked out before the
        // comparison with Shift. A plain Return does not match and goes on to the field.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            stepSearch(-1);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Starts from the full list on each call and takes whole groups away until the rest fits, so items
// dropped in a narrow window come back when it widens. Runs on the toolbar's resize and show
// events and at the end of update().
void NativeToolbarController::fitItemsToWidth()
{
    if (!m_toolbar || !m_document || !m_toolbar->layout())
        return;
    const std::optional<OpenFile> selected = m_document->selectedFile();
    const bool pdf = selected && selected->kind == DocKind::pdf;
    QStringList kept = defaultItemIdentifiers();
    if (!pdf)
        kept.removeAll(searchNavigationIdentifier);

    // Given up in this order when room runs out: the search only helps with a PDF, and the
    // window's title bar names the file too. The controls always stay.
    const QStringList search{searchIdentifier, searchNavigationIdentifier};
    const QStringList title{titleIdentifier};
    const QStringList sidebar{sidebarIdentifier};
    const QList<QStringList> expendable = pdf ? QList{title, search, sidebar} : QList{search, title, sidebar};

    const int spacing = m_toolbar->layout()->spacing();
    // Reads kept by reference, so each call measures what is left at that moment. It goes by size
    // hints held within the minimum and maximum sizes, not by current widths, so hidden items are
    // measured too. The flexible space counts as nothing because it can shrink.
    const auto needed = [&] {
        int width = 0;
        for (const QString& identifier : kept) {
            QAction* action = m_items.value(identifier);
            QWidget* view = action ? m_toolbar->widgetForAction(action) : nullptr;
            if (view && identifier != flexibleSpaceIdentifier)
                width += view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize()).width() + spacing;
        }
        return width;
    };
    const QMargins margins = m_toolbar->layout()->contentsMargins();
    const int room = m_toolbar->contentsRect().width() - margins.left() - margins.right();
    // Before its first layout the toolbar has no width yet: everything stays.
    if (m_toolbar->isVisible() && room > 0)
        for (const QStringList& group : expendable) {
            // Say the room is 700 and the items need 860. For a PDF the title goes first; if it
            // accounts for 184, 676 remain, the loop ends and the search stays. If all groups are
            // gone and it is still too narrow, the loop ends as well.
            if (needed() <= room)
                break;
            for (const QString& identifier : group)
                kept.removeAll(identifier);
        }
    for (const QString& identifier : defaultItemIdentifiers())
        if (QAction* action = m_items.value(identifier))
            action->setVisible(kept.contains(identifier));
}

// Safe to repeat: each control's state is worked out from the model, not from its previous state.
// With a null document the controls keep their last state, but the stored document is cleared, so
// fitItemsToWidth() does nothing either.
void NativeToolbarController::update(DocumentModel* document)
{
    m_document = document;
    followSearchesOf(document);
    if (!document)
        return;
    const std::optional<OpenFile> selected = document->selectedFile();
    const DocKind kind = selected ? selected->kind : DocKind::none;
    const bool single = document->viewerMode() == ViewerMode::single;
    const bool some = kind != DocKind::none;
    const bool image = kind == DocKind::image;

    // Without a selected file the application's name stands in for the file name.
    if (m_titleLabel)
        m_titleLabel->setFullText(selected ? QFileInfo(selected->url.path()).fileName() : QStringLiteral("Quillet"));
    const QString subtitle = document->windowSubtitle().value_or(QString());
    if (m_subtitleLabel) {
        m_subtitleLabel->setFullText(subtitle);
        m_subtitleLabel->setVisible(!subtitle.isEmpty());
    }
    updateTitleLayout(!subtitle.isEmpty());

    // The sidebar has something to show for two or more files, or for a single PDF.
    const bool sidebarUsable = document->openFiles().size() >= 2 || kind == DocKind::pdf;
    if (m_sidebarButton)
        m_sidebarButton->setEnabled(sidebarUsable);
    if (m_sidebarMenuButton)
        m_sidebarMenuButton->setEnabled(sidebarUsable);
    if (m_zoomControl)
        m_zoomControl->setEnabled(some && single);
    if (m_quickMarkupControl) {
        m_quickMarkupControl->setEnabled(image && single);
        // Hidden as well as disabled, so that updateControlsWidth() gives its space away. The zoom
        // control, by contrast, is only disabled and keeps its place.
        m_quickMarkupControl->setVisible(image && single);
    }
    if (m_mirrorButton) {
        m_mirrorButton->setEnabled(image && single);
        m_mirrorButton->setVisible(image && single);
    }
    if (m_pdfExportButton) {
        m_pdfExportButton->setEnabled(kind == DocKind::pdf);
        m_pdfExportButton->setVisible(kind == DocKind::pdf);
    }
    if (m_editingControl) {
        m_editingControl->setEnabled(some);
        // Enabled one by one: the contact sheet works in any mode once a file is selected,
        // rotating needs the single view, and undoing markup needs an image in it.
        m_editingControl->setSegmentEnabled(0, some);
        m_editingControl->setSegmentEnabled(1, some && single);
        m_editingControl->setSegmentEnabled(2, image && single);
    }
    if (m_infoShareControl)
        m_infoShareControl->setEnabled(some);

    // Must follow the visibility changes above and come before fitItemsToWidth(), which measures
    // the controls by the fixed width set here.
    updateControlsWidth();

    if (m_quickMarkupControl) {
        m_quickMarkupControl->setSelected(0, document->isMarkupEnabled());
        // The arrow segment holds no state of its own, so each refresh returns it to unselected;
        // the first segment mirrors whether markup is on.
        m_quickMarkupControl->setSelected(1, false);
    }

    resetSearch();
    // Comes after the title and the controls are settled, because a change of file kind alters
    // both the widths and which items may be given up.
    fitItemsToWidth();
    updateMarkupAccessory();
}

} // namespace quillet
