// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The toolbar of one viewer window: the sidebar button and its menu, the title block, the PDF
// search field with its counter and arrows, and the view and editing controls, plus the markup
// row attached below it while markup is on for an image. Clicks become model operations;
// update() refreshes every control's enabled, visible and selected state from the model and runs
// on every refresh of the window content. Main thread only; owned by NativeToolbarRegistry,
// every widget is the window's and is held weakly.

#include "model/PDFSearchStatus.h"
#include "windows/ElidingLabel.h"
#include "windows/SegmentedControl.h"

#include <QAction>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <optional>

class QMainWindow;

namespace quillet {

class DocumentModel;

class NativeToolbarController : public QObject {
    Q_OBJECT

public:
    static inline const QString sidebarIdentifier = QStringLiteral("Quillet.sidebar");
    static inline const QString titleIdentifier = QStringLiteral("Quillet.title");
    static inline const QString controlsIdentifier = QStringLiteral("Quillet.controls");
    static inline const QString searchIdentifier = QStringLiteral("Quillet.search");
    static inline const QString searchNavigationIdentifier = QStringLiteral("Quillet.searchNavigation");
    static inline const QString flexibleSpaceIdentifier = QStringLiteral("Quillet.flexibleSpace");
    static constexpr int markupAccessoryHeight = 45;
    static constexpr int controlsSpacing = 10;

    NativeToolbarController(QMainWindow* window, DocumentModel* document);
    ~NativeToolbarController() override;

    void update(DocumentModel* document);
    // Puts the keyboard focus in the search field with its text selected (a PDF only).
    void focusSearch();
    // Full screen: the toolbar and the markup row step aside until it ends.
    void setPresenting(bool presenting);
    bool isPresenting() const { return m_presenting; }

    QStringList defaultItemIdentifiers() const;
    QStringList allowedItemIdentifiers() const;
    // The toolbar item of an identifier, made on first request; none for an unknown identifier.
    QAction* item(const QString& identifier);

    // --- actions ----------------------------------------------------------------------
    void toggleSidebar();
    void showSidebarMenu(QWidget* sender);
    void showThumbnails();
    // The selected PDF's outline in the sidebar, when it has one.
    void showOutline();
    void showContactSheet();
    void zoomAction(SegmentedControl* sender);
    void quickMarkupAction(SegmentedControl* sender);
    // A tool's raw value; a value that names no tool does nothing.
    void selectMarkupTool(const QString& rawTool);
    void editingAction(SegmentedControl* sender);
    void showMirrorMenu(QWidget* sender);
    void mirrorHorizontally();
    void mirrorVertically();
    void showPDFImageExportMenu(QWidget* sender);
    void exportCurrentPDFPageAsImage();
    void exportAllPDFPagesAsImages();
    void infoShareAction(SegmentedControl* sender);

    // --- search -----------------------------------------------------------------------
    // The field's text was edited: searches after a short quiet spell.
    void controlTextDidChange();
    // The field's action: searches its text unless that was the last search.
    void runSearch();
    // Return in the field: the next match of the same query, else a search for the new one.
    void searchFieldReturnPressed();
    // The match `offset` away from the focused one when the field holds the last query, else a
    // search for the field's text. Return and Shift+Return in the field step by 1 and -1, so do
    // F3 and Shift+F3, Ctrl+G and Ctrl+Shift+G anywhere in the window.
    void stepSearch(int offset);
    // Escape in the field: clears it, and in an empty field returns the focus to the pages.
    void searchFieldEscapePressed();
    void showPreviousSearchResult();
    void showNextSearchResult();
    static constexpr int searchDelayMs = 200;

    // --- share menu -------------------------------------------------------------------
    // The entries of the share menu: the proposed ones, then the PDF export entries for a PDF.
    QList<QAction*> sharingServices(const QList<QAction*>& proposed, QObject* parent);
    // The share menu closed, with or without a choice.
    void sharingServicePickerDidFinish();

    // Where a popover or menu for segment index of a control points (the control's bounds for an
    // index outside its segments), in the control's coordinates.
    static QRect anchorRect(int index, const QWidget* control);
    // The information popover's size for a number of rows.
    static QSize infoPopoverSize(int rowCount);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // --- parts, for the window layer and tests ------------------------------------------
    QToolBar* toolbar() const { return m_toolbar; }
    ElidingLabel* titleLabel() const { return m_titleLabel; }
    ElidingLabel* subtitleLabel() const { return m_subtitleLabel; }
    QToolButton* sidebarButton() const { return m_sidebarButton; }
    QToolButton* sidebarMenuButton() const { return m_sidebarMenuButton; }
    SegmentedControl* zoomControl() const { return m_zoomControl; }
    SegmentedControl* quickMarkupControl() const { return m_quickMarkupControl; }
    SegmentedControl* editingControl() const { return m_editingControl; }
    QToolButton* mirrorButton() const { return m_mirrorButton; }
    QToolButton* pdfExportButton() const { return m_pdfExportButton; }
    SegmentedControl* infoShareControl() const { return m_infoShareControl; }
    QWidget* controlsStack() const { return m_controlsStack; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* searchResultLabel() const { return m_searchResultLabel; }
    QToolButton* previousSearchButton() const { return m_previousSearchButton; }
    QToolButton* nextSearchButton() const { return m_nextSearchButton; }
    QFrame* infoPopover() const { return m_infoPopover; }
    QMenu* sharePicker() const { return m_sharePicker; }
    QToolBar* markupAccessory() const { return m_markupAccessory; }
    // Where the markup strip goes.
    QWidget* markupAccessoryContainer() const { return m_markupAccessoryContainer; }
    bool isMarkupAccessoryAttached() const { return m_isMarkupAccessoryAttached; }
    bool hasTwoLineTitle() const { return m_hasTwoLineTitle; }
    bool hasPendingSearch() const { return m_pendingSearch.isActive(); }
    QString lastSearchQuery() const { return m_lastSearchQuery; }
    PDFSearchStatus currentSearchStatus() const { return m_currentSearchStatus; }

private:
    QWidget* makeSidebarItem();
    QWidget* makeTitleItem();
    QWidget* makeControlsItem();
    QWidget* makeSearchItem();
    QWidget* makeSearchNavigationItem();
    SegmentedControl* segmented(const QStringList& symbols, void (NativeToolbarController::*action)(SegmentedControl*));
    QToolButton* button(const QString& symbol, qreal pointSize, const QString& toolTip);
    enum class LabelColor { primary, secondary };
    static void styleLabel(QLabel* label, int pixelSize, LabelColor color, QFont::Weight weight = QFont::Normal);
    void showInfo(SegmentedControl* control, int segment);
    void showShare(SegmentedControl* control, int segment);
    // Pops a menu up under a control, 3 pixels below its bottom edge.
    void popUpBelow(QMenu* menu, QWidget* sender);
    QToolBar* makeMarkupAccessory(QMainWindow* window);
    void updateMarkupAccessory();
    void updateTitleLayout(bool hasSubtitle);
    void updateControlsWidth();
    // Takes items off a toolbar too narrow for all of them, least needed first, so the controls
    // never end up in the overflow menu.
    void fitItemsToWidth();
    void updateSearchStatus(PDFSearchStatus status, bool hasQuery);
    void performSearch(const QString& query);
    void resetSearch();
    void addSearchStepKeys();
    // Shows the pending searches of this model once they finish.
    void followSearchesOf(DocumentModel* document);

    QPointer<QMainWindow> m_window;
    QPointer<QToolBar> m_toolbar;
    QPointer<DocumentModel> m_document;
    QHash<QString, QPointer<QAction>> m_items;
    QPointer<ElidingLabel> m_titleLabel;
    QPointer<ElidingLabel> m_subtitleLabel;
    bool m_hasTwoLineTitle = false;
    QPointer<QToolButton> m_sidebarButton;
    QPointer<QToolButton> m_sidebarMenuButton;
    QPointer<SegmentedControl> m_zoomControl;
    QPointer<SegmentedControl> m_quickMarkupControl;
    QPointer<SegmentedControl> m_editingControl;
    QPointer<QToolButton> m_mirrorButton;
    QPointer<QToolButton> m_pdfExportButton;
    QPointer<SegmentedControl> m_infoShareControl;
    QPointer<QWidget> m_controlsStack;
    QPointer<QLineEdit> m_searchField;
    QPointer<QLabel> m_searchResultLabel;
    QPointer<QToolButton> m_previousSearchButton;
    QPointer<QToolButton> m_nextSearchButton;
    QTimer m_pendingSearch;
    QString m_pendingSearchText;
    QString m_lastSearchQuery;
    PDFSearchStatus m_currentSearchStatus;
    std::optional<QUrl> m_searchDocumentURL;
    QPointer<DocumentModel> m_searchesFollowed;
    QMetaObject::Connection m_searchFinished;
    QPointer<QMenu> m_sharePicker;
    std::optional<QString> m_titleBeforeSharePicker;
    // Qt shows the represented file's name when the title is empty, so it steps aside too.
    QString m_filePathBeforeSharePicker;
    QPointer<QFrame> m_infoPopover;
    QPointer<QToolBar> m_markupAccessory;
    QPointer<QWidget> m_markupAccessoryContainer;
    bool m_isMarkupAccessoryAttached = false;
    // While the constructor fills the toolbar, items are not refreshed one by one.
    bool m_building = false;
    bool m_presenting = false;
};

} // namespace quillet
