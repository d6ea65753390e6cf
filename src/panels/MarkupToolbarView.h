// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The markup strip shown under the window's toolbar while markup is on: the tool buttons and
// menus, colour adjustment, image size, line style or brush settings, stroke and fill colours,
// text format and image description. It owns no document data: every control reads and writes
// the window's model and pushes style changes to the canvas at once; it redraws from the model
// once per event-loop turn. Its popovers open under their buttons, one at a time. Items that do
// not fit a narrow window leave from the end into a "更多" menu. Main thread.

#include "markup/MarkupTool.h"
#include "platform/CoalescedRefresh.h"
#include "model/DocumentModel.h"
#include "panels/CompactColorPalette.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QMenu;

namespace quillet {

class ImageDescriptionPanel;
class MarkupStripButton;
class Popover;

class MarkupToolbarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int stripHeight = 44;

    MarkupToolbarView(DocumentModel* document, QWidget* parent = nullptr);

    DocumentModel* document() const { return m_document; }

    // --- bindings --------------------------------------------------------------------------
    // The effective stroke or fill colour; writing sets the custom colour and keeps the named one.
    ColorBinding nsColorBinding(bool isFill);
    bool isPalettePresented(bool isFill) const { return isFill ? m_isFillPalettePresented : m_isStrokePalettePresented; }
    void setPalettePresented(bool isFill, bool presented);

    // --- presentation state ----------------------------------------------------------------
    bool isDescriptionPresented() const { return m_isDescriptionPresented; }
    const QString& descriptionDraft() const { return m_descriptionDraft; }
    bool isFormattingPresented() const { return m_isFormattingPresented; }
    bool isLineStylePresented() const { return m_isLineStylePresented; }
    bool isImageSizePresented() const { return m_isImageSizePresented; }
    bool isAdjustmentsPresented() const { return m_isAdjustmentsPresented; }
    bool isStrokePalettePresented() const { return m_isStrokePalettePresented; }
    bool isFillPalettePresented() const { return m_isFillPalettePresented; }
    bool isDescriptionFocused() const;
    // The popover open now, if any.
    Popover* presentedPopover() const { return m_popover; }
    QWidget* imageSizeSheet() const { return m_imageSizeSheet; }

    // --- items, in strip order -------------------------------------------------------------
    MarkupStripButton* selectionMenu() const { return m_selectionMenu; }
    MarkupStripButton* toolButton(MarkupTool tool) const { return m_toolButtons.value(tool); }
    MarkupStripButton* shapeMenu() const { return m_shapeMenu; }
    MarkupStripButton* signatureMenu() const { return m_signatureMenu; }
    MarkupStripButton* imageAdjustmentsButton() const { return m_imageAdjustmentsButton; }
    MarkupStripButton* fillPresetMenu() const { return m_fillPresetMenu; }
    MarkupStripButton* lineWidthMenu() const { return m_lineWidthMenu; }
    MarkupStripButton* colorMenu(bool isFill) const { return isFill ? m_fillColorMenu : m_strokeColorMenu; }
    MarkupStripButton* fontMenu() const { return m_fontMenu; }
    MarkupStripButton* imageDescriptionButton() const { return m_imageDescriptionButton; }
    // Shown when items do not fit; its menu holds them, and their popovers open under it.
    MarkupStripButton* overflowButton() const { return m_overflowButton; }
    QMenu* overflowList() const { return m_overflowList; }
    // The drop-down lists of the three menus.
    QMenu* selectionMenuList() const { return m_selectionList; }
    QMenu* shapeMenuList() const { return m_shapeList; }
    QMenu* signatureMenuList() const { return m_signatureList; }

    // Narrow enough for the first item and the overflow button: the rest can leave.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MarkupStripButton* makeToolButton(MarkupTool tool);
    MarkupStripButton* makeMenu(const QString& tooltip, int width, QMenu*& list, const QList<MarkupTool>& tools);
    MarkupStripButton* makeButton(const QString& tooltip, int width);
    QWidget* divider();

    // Shows `content` in a popover under `anchor`, with `flag` set while it is up.
    void present(bool& flag, MarkupStripButton* anchor, QWidget* content);
    void presentPopover(bool& flag, Popover* popover, MarkupStripButton* anchor);
    void closePopover();
    void showLineStyle();
    void showDescription();
    void showImageSize();
    void toggleColorPalette(bool isFill);
    void refresh();
    void fitItemsToWidth();
    void fillOverflowList();

    QPointer<DocumentModel> m_document;
    CoalescedRefresh m_refresh;

    bool m_isDescriptionPresented = false;
    QString m_descriptionDraft;
    bool m_isFormattingPresented = false;
    bool m_isLineStylePresented = false;
    bool m_isImageSizePresented = false;
    bool m_isAdjustmentsPresented = false;
    bool m_isStrokePalettePresented = false;
    bool m_isFillPalettePresented = false;
    QPointer<Popover> m_popover;
    bool* m_popoverFlag = nullptr;
    // Where the press that is closing the popover landed, outside it.
    std::optional<QPoint> m_dismissingPress;
    QPointer<ImageDescriptionPanel> m_descriptionPanel;
    QPointer<QWidget> m_imageSizeSheet;

    MarkupStripButton* m_selectionMenu = nullptr;
    QMap<MarkupTool, MarkupStripButton*> m_toolButtons;
    MarkupStripButton* m_shapeMenu = nullptr;
    MarkupStripButton* m_signatureMenu = nullptr;
    MarkupStripButton* m_imageAdjustmentsButton = nullptr;
    MarkupStripButton* m_fillPresetMenu = nullptr;
    MarkupStripButton* m_lineWidthMenu = nullptr;
    MarkupStripButton* m_strokeColorMenu = nullptr;
    MarkupStripButton* m_fillColorMenu = nullptr;
    MarkupStripButton* m_fontMenu = nullptr;
    MarkupStripButton* m_imageDescriptionButton = nullptr;
    MarkupStripButton* m_overflowButton = nullptr;
    // Every item in strip order, dividers included.
    QList<QWidget*> m_items;
    QMenu* m_overflowList = nullptr;
    QMenu* m_selectionList = nullptr;
    QMenu* m_shapeList = nullptr;
    QMenu* m_signatureList = nullptr;
};

} // namespace quillet
