// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the document model needs from the window's page view, without knowing the widget: the
// shown document, zoom, the current page, moving to a page, a point or a link's destination,
// search highlights, the selected text and relayout after rotations. A Qt interface: PdfView
// declares it with Q_INTERFACES, and the model reaches it through its typed weak handle. The view
// announces a change of its current page with the Qt signal currentPageChanged(int). Main thread.

#include "pdf/PdfLink.h"
#include "pdf/PdfSelection.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <memory>
#include <optional>

namespace quillet {

class PdfDocument;
class PdfPage;

class PdfPageView {
public:
    virtual ~PdfPageView() = default;

    virtual std::shared_ptr<PdfDocument> document() const = 0;
    // Shows the document (none shows nothing) from its first page.
    virtual void setDocument(std::shared_ptr<PdfDocument> document) = 0;

    // While on, the scale follows the view's width.
    virtual bool autoScales() const = 0;
    virtual void setAutoScales(bool autoScales) = 0;
    virtual double scaleFactor() const = 0;
    // Clamped into [minScaleFactor, maxScaleFactor].
    virtual void setScaleFactor(double scale) = 0;
    virtual double minScaleFactor() const = 0;
    virtual double maxScaleFactor() const = 0;
    // The scale at which the whole current page fits the visible area.
    virtual double scaleFactorForSizeToFit() const = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;

    // The page at the centre of the visible area; none (-1) without a document.
    virtual PdfPage* currentPage() const = 0;
    virtual int currentPageIndex() const = 0;
    virtual void goToPage(int pageIndex) = 0;
    // Centres the view on a point in the page's space (points, top-left origin, as displayed).
    virtual void goToDestination(int pageIndex, const QPointF& pagePoint) = 0;

    struct PagePoint {
        int pageIndex = -1;
        QPointF point;
    };
    // The centre of the visible area in the space of the current page.
    virtual PagePoint visibleCentreInPageSpace() const = 0;

    // Recomputes the page layout after page rotations.
    virtual void layoutDocumentView() = 0;

    virtual void setHighlightedSelections(const QList<PdfSelection>& selections) = 0;
    virtual void setCurrentSelection(const std::optional<PdfSelection>& selection, bool animate) = 0;
    virtual void scrollSelectionToVisible() = 0;

    // Moves as a link does: the place left is remembered, and Alt+Left comes back to it.
    virtual void goToLinkDestination(const PdfDestination& destination) = 0;

    // The text the user selected on the pages, as plain text in reading order.
    virtual QString selectedText() const = 0;
    // Puts the selected text on the clipboard; false when nothing is selected.
    virtual bool copySelectedText() = 0;
    // Selects all the text of the current page.
    virtual void selectAllText() = 0;
};

} // namespace quillet

Q_DECLARE_INTERFACE(quillet::PdfPageView, "com.local.quillet.PdfPageView")
