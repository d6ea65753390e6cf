// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page view: every page of one document in a single continuous vertical column, zoomable,
// with search highlights. Pages render on the render budget's threads at the current zoom ×
// device pixel ratio, visible and nearby ones only, in tiles once a page grows large. A page's
// wanted tiles render together in one pass, so its images are decoded once; renders start only while they
// fit the process's render budget. Results land in a render cache sized to what is on screen
// and rendered ahead, and
// results for an old document, zoom or rotation are dropped. Idle (after renders, or after a
// search's matches are shown), the engine keeps one poppler document and the memory its
// threads freed is given back, on the pool.
// Dragging over the pages selects their text (a word by double click, a line by triple click),
// links lead into the document or, for web and mail addresses, through the desktop, and
// Alt+Left and Alt+Right go back and forth between the places they left.
// Main thread. Announces currentPageChanged(index), documentChanged(), layoutChanged() and
// textSelectionChanged().

#include "pdf/PdfPageView.h"
#include "pdf/PdfTextSelection.h"
#include "platform/BackgroundWork.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class PdfEngine;

class PdfView : public QAbstractScrollArea, public PdfPageView {
    Q_OBJECT
    Q_INTERFACES(quillet::PdfPageView)

public:
    static constexpr double zoomStep = 1.25;
    static constexpr double pageGap = 12;      // between pages and around the column, in pixels
    // The render cache holds what is on screen and rendered ahead, within these bounds.
    static constexpr qint64 minimumCacheBytes = 4LL * 1024 * 1024;
    static constexpr qint64 maximumCacheBytes = 256LL * 1024 * 1024;
    static constexpr int idleTrimMs = 2000;

    explicit PdfView(QWidget* parent = nullptr);
    ~PdfView() override;

    std::shared_ptr<PdfDocument> document() const override { return m_document; }
    void setDocument(std::shared_ptr<PdfDocument> document) override;

    bool autoScales() const override { return m_autoScales; }
    void setAutoScales(bool autoScales) override;
    double scaleFactor() const override { return m_scale; }
    void setScaleFactor(double scale) override;
    double minScaleFactor() const override { return 0.1; }
    double maxScaleFactor() const override { return 8.0; }
    double scaleFactorForSizeToFit() const override;
    void zoomIn() override;
    void zoomOut() override;

    PdfPage* currentPage() const override;
    int currentPageIndex() const override { return m_currentPage; }
    void goToPage(int pageIndex) override;
    void goToDestination(int pageIndex, const QPointF& pagePoint) override;
    PagePoint visibleCentreInPageSpace() const override;
    // The page under (or nearest to) a point of the viewport, and the point in its space.
    PagePoint convertToPageSpace(const QPointF& viewportPoint) const;
    // The visible part of the column, in its own coordinates (pixels at the current scale).
    QRectF visibleRect() const;
    // Where a page sits in the column; empty for an unknown index.
    QRectF pageRect(int pageIndex) const;

    void layoutDocumentView() override;

    void setHighlightedSelections(const QList<PdfSelection>& selections) override;
    void setCurrentSelection(const std::optional<PdfSelection>& selection, bool animate) override;
    void scrollSelectionToVisible() override;
    const QList<PdfSelection>& highlightedSelections() const { return m_highlights; }
    const std::optional<PdfSelection>& currentSelection() const { return m_currentSelection; }

    void goToLinkDestination(const PdfDestination& destination) override;
    // Back to the place the last link, outline entry or page jump left, and forward again.
    bool goBack();
    bool goForward();
    bool canGoBack() const { return !m_backPlaces.empty(); }

    QString selectedText() const override;
    bool copySelectedText() override;
    void selectAllText() override;
    const PdfTextSelection& textSelection() const { return m_textSelection; }
    void setTextSelection(const PdfTextSelection& selection);

    // The link under a point of the viewport, from what has been read of the page's links.
    std::optional<PdfLink> linkAt(const QPointF& viewportPoint) const;
    // What a pointer over that point of the viewport is told: an address a link opens.
    QString toolTipAt(const QPointF& viewportPoint) const;
    // Follows a link: into the document, or through the desktop to a web or mail address.
    void activateLink(const PdfLink& link);

    // Renders asked for and not yet back.
    int pendingRenderCount() const { return int(m_inFlight.size()); }
    // While held, nothing is rendered: a document about to be fitted and placed would only be
    // rendered at a zoom it is about to leave.
    void setRendersHeld(bool held);

Q_SIGNALS:
    void currentPageChanged(int pageIndex);
    void documentChanged();
    void layoutChanged();
    void textSelectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Tile {
        int page;
        QRect region; // device pixels of the page image
        QString key;
    };
    // One pass of the renderer over a page: the bounding region of the tiles it yields.
    struct RenderJob {
        int page;
        QRect region;
        std::vector<Tile> tiles;
        bool visible; // on screen when asked for
    };

    // The first pages are read when the column is laid out; the others as they are known.
    static constexpr int pagesReadAtOnce = 32;
    void relayout();
    // Reads the sizes of the pages laid out before they were known on the pool, and lays the
    // column out again.
    void readPageSizes();
    // Relayout that keeps the page point under a viewport point where it was.
    void relayoutKeeping(const QPointF& anchor);
    void updateScrollBars();
    void applyScale(double scale, const QPointF& anchorInViewport);
    void scrollColumnPointTo(const QPointF& columnPoint, const QPointF& viewportPoint);
    QPointF columnOrigin() const;
    void updateCurrentPage();
    void scheduleRenders();
    void dispatchRenders();
    void finishRender(const RenderJob& job, const QImage& image);
    // Puts a finished render's tiles into the cache; whether any were new.
    bool keepRender(const RenderJob& job, const QImage& image);
    // The first frame of a document waits a moment for the visible pages already rendering.
    void awaitFirstRenders();
    std::vector<Tile> tilesFor(int page) const;
    QString tileKey(int page, const QRect& region) const;
    QRectF selectionRectInColumn(int page, const QRectF& pageSpaceRect) const;
    double devicePixelRatioForRendering() const;

    // A point of the viewport in the unrotated space of the page under or nearest it.
    PagePoint unrotatedPagePoint(const QPointF& viewportPoint) const;
    // Unrotated page-space rectangles of a page as the column shows them.
    QRectF columnRectOfUnrotated(int page, const QRectF& rect) const;
    void paintTextSelection(QPainter& painter, int page);
    void pressAt(const QPointF& viewportPoint, Qt::KeyboardModifiers modifiers);
    void extendSelectionTo(const QPointF& viewportPoint);
    void scrollWhileSelecting();
    void updatePointer(const QPointF& viewportPoint);
    // Reads the texts and links of the visible pages on the pool, for pointing at them.
    void readVisiblePageDetails();
    struct Place {
        int pageIndex;
        QPointF point;
    };
    void rememberPlace(std::vector<Place>& into);
    void goToPlace(const Place& place);

    std::shared_ptr<PdfDocument> m_document;
    std::shared_ptr<const PdfEngine> m_engine;
    quint64 m_generation = 0;
    bool m_autoScales = true;
    // Set to the page's size-to-fit scale and not zoomed since: a resize fits the page again.
    bool m_followsSizeToFit = false;
    double m_scale = 1;
    std::vector<QRectF> m_pageRects; // column coordinates
    QSizeF m_columnSize;
    int m_currentPage = -1;
    bool m_positioning = false; // moving on purpose: the target page becomes current

    QList<PdfSelection> m_highlights;
    std::optional<PdfSelection> m_currentSelection;

    PdfTextSelection m_textSelection;
    enum class SelectionUnit { character, word, line };
    SelectionUnit m_selectionUnit = SelectionUnit::character;
    // The word or line first picked by a double or triple click, kept whichever way it grows.
    PdfTextSelection m_selectionOrigin;
    bool m_selecting = false;
    std::optional<PdfLink> m_pressedLink;
    QPointF m_pressPoint;
    int m_clickCount = 0;
    QElapsedTimer m_lastPress;
    QPointF m_lastDragPoint;
    QTimer m_selectionScrollTimer;
    std::vector<Place> m_backPlaces;
    std::vector<Place> m_forwardPlaces;
    QSet<int> m_detailsInFlight;
    std::optional<QPointF> m_pointer;

    QCache<QString, QImage> m_renderCache;
    QSet<QString> m_inFlight;
    QSet<QString> m_visibleInFlight;
    std::vector<RenderJob> m_wanted;
    QTimer m_renderTimer;
    QTimer m_idleTimer;
    bool m_rendersHeld = false;
    // The reading of the page sizes not known yet, started for the document; reset, it stops.
    BackgroundWork::Generation m_pageSizeReading;
    bool m_pageSizesEstimated = false;
    // Renders as they finish, for the first frame of a document to wait for; none once it is shown.
    struct FinishedRenders;
    std::shared_ptr<FinishedRenders> m_firstFrameRenders;
};

} // namespace quillet
