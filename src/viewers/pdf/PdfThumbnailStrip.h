// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A vertical strip of page thumbnails bound to one PdfView: shows that view's pages at
// 100 × 130 points, marks its current page, and moves it to a page on click, handing the
// keyboard to the view. Thumbnails render on the global pool, visible ones only, into a cache
// bounded by bytes. Main thread.

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <memory>

namespace quillet {

class PdfDocument;
class PdfView;

class PdfThumbnailStrip : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr QSizeF thumbnailSize { 100, 130 };
    static constexpr int labelHeight = 18;
    static constexpr int cellSpacing = 10;

    explicit PdfThumbnailStrip(QWidget* parent = nullptr);

    PdfView* pdfView() const { return m_view; }
    void setPdfView(PdfView* view);

    // The cell of a page in the strip's own coordinates (before scrolling).
    QRect cellRect(int pageIndex) const;
    int pageAt(const QPoint& viewportPoint) const; // -1 outside every cell
    int pendingRenderCount() const { return int(m_inFlight.size()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Up and Down step through the pages while the strip has the focus.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reset();
    void updateScrollBars();
    void scrollToCurrentPage();
    void renderVisible();
    int pageCount() const;
    QString keyFor(int page) const;
    QRectF imageRect(int page) const; // where the thumbnail sits inside its cell

    QPointer<PdfView> m_view;
    std::shared_ptr<PdfDocument> m_document;
    quint64 m_generation = 0;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_inFlight;
    QTimer m_renderTimer;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace quillet
