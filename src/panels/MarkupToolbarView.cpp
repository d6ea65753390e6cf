// SPDX-License-Identifier: GPL-3.0-or-later
#include "panels/MarkupToolbarView.h"

#include "panels/ColorPanelController.h"
#include "panels/ColorToolbarIcon.h"
#include "panels/ImageAdjustmentsPanel.h"
#include "panels/ImageDescriptionPanel.h"
#include "panels/ImageSizeEditorView.h"
#include "panels/LineStylePanel.h"
#include "panels/LineStyleToolbarIcon.h"
#include "panels/MarkupStripButton.h"
#include "panels/MarkupStyleBinding.h"
#include "panels/Popover.h"
#include "panels/PrivacyBrushPanel.h"
#include "panels/TextFormattingPanel.h"
#include "platform/SymbolIcon.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quillet {

namespace {
// Builds the markup strip and connects it to the model: clicks call model commands or open menus,
// popovers and the image size sheet, and refresh brings highlights, symbols and colours back from
// the model. The constructor adds the items to m_items from start to end; fitItemsToWidth hides
// them from the end when the width runs short, and fillOverflowList offers the hidden ones in a
// menu. Popovers go through presentPopover, which keeps the open one in m_popover and its flag in
// m_popoverFlag until the handler of its dismissed signal resets both.
constexpr double toolBacking = 0.16;
constexpr double menuBacking = 0.14;
constexpr QSize toolSize{27, 27};
constexpr int sidePadding = 17;
constexpr int itemSpacing = 12;

const QList<MarkupTool>& selectionTools()
{
    static const QList<MarkupTool> tools{MarkupTool::rectangularSelection, MarkupTool::ellipticalSelection,
                                         MarkupTool::lassoSelection, MarkupTool::smartLasso};
    return tools;
}

const QList<MarkupTool>& shapeTools()
{
    static const QList<MarkupTool> tools{MarkupTool::line, MarkupTool::arrow, MarkupTool::rectangle,
                                         MarkupTool::ellipse};
    return tools;
}
} // namespace

MarkupToolbarView::MarkupToolbarView(DocumentModel* document, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_refresh(this, [this] { refresh(); })
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(itemSpacing);
    // The order of the add calls is the order on screen and in m_items, so the items added last
    // are the first to go into the overflow menu.
    const auto add = [this, row](QWidget* item) {
        row->addWidget(item, 0, Qt::AlignVCenter);
        m_items << item;
    };

    add(m_selectionMenu = makeMenu(QStringLiteral("选择工具"), 38, m_selectionList, selectionTools()));
    for (MarkupTool tool : {MarkupTool::instantAlpha, MarkupTool::sketch, MarkupTool::mosaic, MarkupTool::blur})
        add(makeToolButton(tool));
    add(divider());
    add(m_shapeMenu = makeMenu(QStringLiteral("形状"), 38, m_shapeList, shapeTools()));
    m_shapeMenu->setSymbol(QStringLiteral("square.on.circle"));
    add(makeToolButton(MarkupTool::text));
    add(m_signatureMenu = makeMenu(QStringLiteral("签名"), 42, m_signatureList, {}));
    m_signatureMenu->setSymbol(QStringLiteral("signature"));
    m_signatureList->addAction(SymbolIcon::icon(QStringLiteral("signature"), 15), QStringLiteral("绘制签名"), this,
                               [this] {
                                   if (m_document)
                                       m_document->selectMarkupTool(MarkupTool::signature);
                               });

    add(m_imageAdjustmentsButton = makeButton(QStringLiteral("调整颜色"), 29));
    m_imageAdjustmentsButton->setSymbol(QStringLiteral("slider.horizontal.3"));
    connect(m_imageAdjustmentsButton, &QAbstractButton::clicked, this, [this] {
        present(m_isAdjustmentsPresented, m_imageAdjustmentsButton, new ImageAdjustmentsPanel(m_document));
    });
    add(m_fillPresetMenu = makeButton(QStringLiteral("调整图像大小"), 29));
    m_fillPresetMenu->setSymbol(QStringLiteral("rectangle.split.3x1"));
    connect(m_fillPresetMenu, &QAbstractButton::clicked, this, &MarkupToolbarView::showImageSize);
    add(divider());

    add(m_lineWidthMenu = makeButton(QString(), 38));
    m_lineWidthMenu->setChevron(MarkupStripButton::Chevron::popover);
    connect(m_lineWidthMenu, &QAbstractButton::clicked, this, &MarkupToolbarView::showLineStyle);
    add(m_strokeColorMenu = makeButton(QStringLiteral("边框颜色"), 48));
    connect(m_strokeColorMenu, &QAbstractButton::clicked, this, [this] { toggleColorPalette(false); });
    add(m_fillColorMenu = makeButton(QStringLiteral("填充颜色"), 48));
    connect(m_fillColorMenu, &QAbstractButton::clicked, this, [this] { toggleColorPalette(true); });

    add(m_fontMenu = makeButton(QStringLiteral("文字格式"), 52));
    QFont formatFont = font();
    formatFont.setPixelSize(13);
    m_fontMenu->setLabel(QStringLiteral("格式"), formatFont);
    m_fontMenu->setChevron(MarkupStripButton::Chevron::popover);
    connect(m_fontMenu, &QAbstractButton::clicked, this, [this] {
        present(m_isFormattingPresented, m_fontMenu, new TextFormattingPanel(m_document));
    });
    add(m_imageDescriptionButton = makeButton(QStringLiteral("图像描述"), 27));
    m_imageDescriptionButton->setSymbol(QStringLiteral("quote.bubble"));
    connect(m_imageDescriptionButton, &QAbstractButton::clicked, this, &MarkupToolbarView::showDescription);

    // The overflow button is not added to m_items: fitItemsToWidth counts its width apart and
    // shows it only when something is hidden.
    m_overflowButton = makeButton(QStringLiteral("更多"), toolSize.width());
    m_overflowButton->setSymbol(QStringLiteral("ellipsis"));
    m_overflowButton->hide();
    row->addWidget(m_overflowButton, 0, Qt::AlignVCenter);
    m_overflowList = new QMenu(this);
    connect(m_overflowButton, &QAbstractButton::clicked, this, [this] {
        closePopover();
        fillOverflowList();
        // It ends where the strip ends, so it stays over the window.
        const int x = isRightToLeft() ? 0 : m_overflowButton->width() - m_overflowList->sizeHint().width();
        m_overflowList->popup(m_overflowButton->mapToGlobal(QPoint(x, m_overflowButton->height() + 2)));
    });
    row->addStretch(1);

    if (document)
        m_refresh.follow(document, &DocumentModel::changed);
    refresh();
}

// --- items ----------------------------------------------------------------------------------

MarkupStripButton* MarkupToolbarView::makeButton(const QString& tooltip, int width)
{
    auto* button = new MarkupStripButton(QSize(width, 27), this);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

MarkupStripButton* MarkupToolbarView::makeToolButton(MarkupTool tool)
{
    MarkupStripButton* button = makeButton(label(tool), toolSize.width());
    button->setSymbol(systemImage(tool));
    connect(button, &QAbstractButton::clicked, this, [this, tool] {
        if (m_document)
            m_document->selectMarkupTool(tool);
    });
    // Only single-tool buttons go into this map; the tools inside menus are highlighted through
    // their menu button in refresh.
    m_toolButtons.insert(tool, button);
    return button;
}

// Makes a button that pops up a menu of tools. `list` refers to a member pointer of the strip and
// is set here, so the caller can add further actions as soon as this returns.
MarkupStripButton* MarkupToolbarView::makeMenu(const QString& tooltip, int width, QMenu*& list,
                                               const QList<MarkupTool>& tools)
{
    MarkupStripButton* button = makeButton(tooltip, width);
    button->setChevron(MarkupStripButton::Chevron::menu);
    list = new QMenu(tooltip, this);
    for (MarkupTool tool : tools) {
        list->addAction(SymbolIcon::icon(systemImage(tool), 15), label(tool), this, [this, tool] {
            if (m_document)
                m_document->selectMarkupTool(tool);
        });
    }
    QMenu* menu = list;
    connect(button, &QAbstractButton::clicked, this,
            [button, menu] { menu->popup(button->mapToGlobal(QPoint(0, button->height() + 2))); });
    return button;
}

QWidget* MarkupToolbarView::divider()
{
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(23);
    return line;
}

// Room for the first item and the overflow button: with a first item of 38 this is 34 + 50 + 27 =
// 111, leaving 77 inside the padding, which is just what fitItemsToWidth needs to keep that item.
QSize MarkupToolbarView::minimumSizeHint() const
{
    const int first = m_items.isEmpty() ? 0 : m_items.first()->sizeHint().width() + itemSpacing;
    return {2 * sidePadding + first + toolSize.width(), stripHeight};
}

void MarkupToolbarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitItemsToWidth();
}

// Decides from the size hints, not the current geometry, how many leading items fit; hidden items
// thus count too and can come back when the strip grows.
void MarkupToolbarView::fitItemsToWidth()
{
    const int room = width() - 2 * sidePadding;
    const auto widthOf = [](QWidget* item) { return item->sizeHint().expandedTo(item->minimumSize()).width(); };
    // Starts one gap below zero since n items have n - 1 gaps: three items of 29 give -12 + 3 × 41
    // = 111.
    int all = -itemSpacing;
    for (QWidget* item : std::as_const(m_items))
        all += widthOf(item) + itemSpacing;
    qsizetype kept = m_items.size();
    if (all > room) {
        // Leave room for the overflow button after the last item kept.
        int used = toolSize.width();
        kept = 0;
        // In a room of 150 with items of 38, 27, 27 and 27, used goes from 27 to 77 and 116; the
        // next item would make it 155, so two stay.
        while (kept < m_items.size() && used + itemSpacing + widthOf(m_items[kept]) <= room)
            used += itemSpacing + widthOf(m_items[kept++]);
        // A divider with nothing after it separates nothing.
        while (kept > 0 && !qobject_cast<MarkupStripButton*>(m_items[kept - 1]))
            --kept;
    }
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setVisible(i < kept);
    m_overflowButton->setVisible(kept < m_items.size());
}

void MarkupToolbarView::fillOverflowList()
{
    // Clearing does not destroy the tool menus shown here as submenus: their menu actions belong
    // to the menus themselves, so they can be added again.
    m_overflowList->clear();
    for (QWidget* item : std::as_const(m_items)) {
        auto* button = qobject_cast<MarkupStripButton*>(item);
        // isHidden reports the item's own state as fitItemsToWidth set it, whether or not the
        // window is on screen, which isVisible would mix in.
        if (!item->isHidden())
            continue;
        if (!button) {
            m_overflowList->addSeparator();
            continue;
        }
        const QIcon icon = button->face();
        QMenu* list = button == m_selectionMenu ? m_selectionList
            : button == m_shapeMenu             ? m_shapeList
            : button == m_signatureMenu         ? m_signatureList
                                                : nullptr;
        if (list) {
            list->setIcon(icon);
            m_overflowList->addMenu(list);
        } else {
            // The entry clicks the hidden button, so its usual handler runs; presentPopover then
            // moves the anchor to the overflow button.
            m_overflowList->addAction(icon, button->toolTip(), button, &QAbstractButton::click);
        }
    }
}

// --- bindings -------------------------------------------------------------------------------

ColorBinding MarkupToolbarView::nsColorBinding(bool isFill)
{
    // The functions capture a QPointer rather than the strip, so the binding can outlive the
    // strip, and after the model is destroyed it reads default colours and ignores writes.
    QPointer<DocumentModel> document = m_document;
    return {
        [document, isFill] {
            const MarkupStyle style = document ? document->markupStyle() : MarkupStyle();
            return isFill ? style.effectiveFillColor() : style.effectiveStrokeColor();
        },
        [document, isFill](const QColor& color) {
            editMarkupStyle(document.data(), [&](MarkupStyle& style) {
                (isFill ? style.customFillColor : style.customStrokeColor) = color;
            });
        },
    };
}

void MarkupToolbarView::setPalettePresented(bool isFill, bool presented)
{
    bool& flag = isFill ? m_isFillPalettePresented : m_isStrokePalettePresented;
    // Asking for the state already shown does nothing, so toggleColorPalette can close the other
    // palette without checking whether it is open.
    if (flag == presented)
        return;
    if (!presented) {
        // m_popover may belong to another flag; only the popover this flag opened is closed.
        if (m_popoverFlag == &flag)
            closePopover();
        flag = false;
        return;
    }
    // A guarded pointer lets the callback stop if the strip is gone; as the timer's context it
    // also cancels the delayed call when the strip is destroyed first.
    QPointer<MarkupToolbarView> self(this);
    ColorBinding binding = nsColorBinding(isFill);
    auto* palette = new CompactColorPalette(
        binding,
        [self, isFill, binding] {
            if (!self)
                return;
            self->setPalettePresented(isFill, false);
            // The dialog comes up once the palette has gone.
            QTimer::singleShot(0, self, [self, binding] {
                ColorPanelController::shared().show(binding.get(), binding.set, self);
            });
        },
        this);
    presentPopover(flag, palette, colorMenu(isFill));
}

void MarkupToolbarView::toggleColorPalette(bool isFill)
{
    // With the stroke palette open, a request for fill first closes stroke and then turns the fill
    // flag from false to true; a second request for fill turns it back.
    setPalettePresented(!isFill, false);
    setPalettePresented(isFill, !isPalettePresented(isFill));
}

// --- popovers -------------------------------------------------------------------------------

void MarkupToolbarView::present(bool& flag, MarkupStripButton* anchor, QWidget* content)
{
    auto* popover = new Popover(this);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the popover the parent of the content, so the content is deleted with it.
    layout->addWidget(content);
    presentPopover(flag, popover, anchor);
}

void MarkupToolbarView::presentPopover(bool& flag, Popover* popover, MarkupStripButton* anchor)
{
    // A control that went into the overflow menu opens its popover under that menu's button.
    if (anchor->isHidden())
        anchor = m_overflowButton;
    // This has to come before m_popover is assigned; afterwards it would close the new popover
    // instead of the old one.
    closePopover();
    flag = true;
    m_popover = popover;
    // The address identifies the flag for setPalettePresented; `flag` must be a member of the
    // strip, since the handler below writes to it long after this call has returned.
    m_popoverFlag = &flag;
    popover->installEventFilter(this);
    connect(popover, &Popover::dismissed, this, [this, popover, anchor, &flag] {
        // Closing by a click outside, Escape or a button: the flag goes down with it.
        if (m_popover == popover) {
            m_popover = nullptr;
            m_popoverFlag = nullptr;
        }
        flag = false;
        // Deleted later because the popover is still emitting the signal being handled.
        popover->deleteLater();
        // The click that closed it was meant for another control of the strip: that control
        // acts too, so going from one palette or panel to the next takes one click.
        const std::optional<QPoint> press = std::exchange(m_dismissingPress, std::nullopt);
        // No press is recorded when Escape or a button closed it; the exchange also empties
        // m_dismissingPress, so an old position cannot click something at a later close.
        if (!press)
            return;
        // Only a button of this strip qualifies, and not the anchor, which would otherwise open
        // its popover again.
        auto* target = qobject_cast<MarkupStripButton*>(QApplication::widgetAt(*press));
        if (target && target != anchor && target->parentWidget() == this)
            QTimer::singleShot(0, target, &QAbstractButton::click);
    });
    popover->showBelow(anchor);
}

// Notes a press outside the open popover before the popover handles it, in global coordinates
// because widgetAt looks the target up on screen. The base class result lets the event go on to
// the popover.
bool MarkupToolbarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popover && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (!m_popover->rect().contains(press->position().toPoint()))
            m_dismissingPress = press->globalPosition().toPoint();
    }
    return QWidget::eventFilter(watched, event);
}

// Leaves m_popover and the flag to the dismissed handler, so that closing resets them in one
// place.
void MarkupToolbarView::closePopover()
{
    if (m_popover)
        m_popover->close();
}

bool MarkupToolbarView::isDescriptionFocused() const
{
    return m_descriptionPanel && m_descriptionPanel->isEditorFocused();
}

void MarkupToolbarView::showLineStyle()
{
    // The current tool decides, each time, which of the two panels opens.
    const bool privacy = m_document && isPrivacyTool(m_document->markupTool());
    // The casts give both branches one type, as the conditional operator finds no common type
    // between two sibling panel classes.
    QWidget* content = privacy ? static_cast<QWidget*>(new PrivacyBrushPanel(m_document))
                               : static_cast<QWidget*>(new LineStylePanel(m_document));
    present(m_isLineStylePresented, m_lineWidthMenu, content);
}

void MarkupToolbarView::showDescription()
{
    // The draft lives in the strip and starts from the model at each opening; edits reach the
    // model only through doneRequested, so a cancelled draft is dropped at the next opening.
    m_descriptionDraft = m_document ? m_document->currentImageDescription() : QString();
    auto* panel = new ImageDescriptionPanel(m_descriptionDraft);
    m_descriptionPanel = panel;
    connect(panel, &ImageDescriptionPanel::draftChanged, this, [this](const QString& draft) { m_descriptionDraft = draft; });
    connect(panel, &ImageDescriptionPanel::cancelRequested, this, &MarkupToolbarView::closePopover);
    connect(panel, &ImageDescriptionPanel::doneRequested, this, [this] {
        if (m_document)
            m_document->updateImageDescription(m_descriptionDraft);
        closePopover();
    });
    present(m_isDescriptionPresented, m_imageDescriptionButton, panel);
}

void MarkupToolbarView::showImageSize()
{
    closePopover();
    if (m_imageSizeSheet)
        return;
    ImageSizeEditorView* sheet = ImageSizeEditorView::present(m_document, this);
    m_imageSizeSheet = sheet;
    m_isImageSizePresented = true;
    // finished comes for accepting as well as rejecting, so one connection covers both.
    connect(sheet, &QDialog::finished, this, [this] { m_isImageSizePresented = false; });
}

// --- refresh --------------------------------------------------------------------------------

void MarkupToolbarView::refresh()
{
    if (!m_document)
        return;
    const MarkupTool tool = m_document->markupTool();
    const MarkupStyle& style = m_document->markupStyle();

    for (auto it = m_toolButtons.constBegin(); it != m_toolButtons.constEnd(); ++it)
        it.value()->setHighlighted(it.key() == tool, toolBacking);
    const bool selecting = selectionTools().contains(tool);
    // Shows the chosen selection tool, or the rectangular one while another kind of tool is
    // active.
    m_selectionMenu->setSymbol(systemImage(selecting ? tool : MarkupTool::rectangularSelection));
    m_selectionMenu->setHighlighted(selecting, menuBacking);
    m_shapeMenu->setHighlighted(shapeTools().contains(tool), menuBacking);
    m_signatureMenu->setHighlighted(tool == MarkupTool::signature, menuBacking);

    // This button serves two panels and changes its face by the same test that showLineStyle uses
    // to choose between them. setFace forgets the symbol name, so setSymbol takes effect again on
    // the way back.
    if (isPrivacyTool(tool)) {
        m_lineWidthMenu->setSymbol(QStringLiteral("circle.dotted"), 17);
        m_lineWidthMenu->setToolTip(QStringLiteral("画笔设置"));
    } else {
        m_lineWidthMenu->setFace(LineStyleToolbarIcon::icon(), LineStyleToolbarIcon::size());
        m_lineWidthMenu->setToolTip(QStringLiteral("线条样式"));
    }
    m_lineWidthMenu->setAccessibleName(m_lineWidthMenu->toolTip());
    m_strokeColorMenu->setFace(ColorToolbarIcon(style.effectiveStrokeColor(), false).icon(), ColorToolbarIcon::size());
    m_fillColorMenu->setFace(ColorToolbarIcon(style.effectiveFillColor(), true).icon(), ColorToolbarIcon::size());
}

} // namespace quillet
