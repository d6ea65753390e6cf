// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/DocumentListView.h"

#include "platform/SystemColors.h"
#include "platform/DesktopServices.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <optional>

namespace quillet {

namespace {
// Keys for the data stored on each row. Qt::UserRole + 3 is also taken: updateThumbnails() keeps
// its flag there, so a further role needs another number.
constexpr int idRole = Qt::UserRole + 1;
constexpr int urlRole = Qt::UserRole + 2;

QString kindLabel(DocKind kind)
{
    return kind == DocKind::pdf ? QStringLiteral("PDF") : QStringLiteral("图片");
}

// A thumbnail centred on a square tile, so rows line up whatever the picture's shape.
QIcon tileIcon(const QImage& thumbnail, int side)
{
    // For a side of 48, a 200 by 100 thumbnail is scaled to 48 by 24 and drawn at (0, 12). A null
    // thumbnail leaves the tile transparent but full size, so the row keeps its place for the
    // picture.
    QPixmap tile(side, side);
    tile.fill(Qt::transparent);
    if (!thumbnail.isNull()) {
        const QImage scaled = thumbnail.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&tile);
        const QRect picture((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled.width(), scaled.height());
        painter.drawImage(picture.topLeft(), scaled);
        // A hairline edge, so a white page or picture shows on the white list.
        QColor outline = SystemColors::secondaryLabel();
        outline.setAlphaF(0.5);
        painter.setPen(outline);
        // drawRect() with a one-pixel pen covers one pixel more than the given width and height,
        // so the rectangle is shrunk by one to keep the edge on the picture.
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
    }
    return QIcon(tile);
}
} // namespace

DocumentListView::DocumentListView(DocumentModel* model, QWidget* parent, Presentation presentation)
    : QListWidget(parent)
    , m_model(model)
    , m_thumbnailRefresh(this, [this] { updateThumbnails(); })
    , m_presentation(presentation)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    if (presentation == Presentation::grid) {
        setViewMode(QListView::IconMode);
        setResizeMode(QListView::Adjust);
        setMovement(QListView::Static);
        // The icon width is also the tile side that updateThumbnails() draws. A cell of 190 by 210
        // leaves 30 pixels across and 50 down for the name and the spacing.
        setIconSize(QSize(160, 160));
        setGridSize(QSize(190, 210));
        setWordWrap(true);
        setUniformItemSizes(true);
    } else {
        setIconSize(QSize(48, 48));
        setMinimumWidth(160);
        // Every row is a tile and two lines: measuring one row lays out the whole list, so
        // thousands of files open as fast as a few.
        setUniformItemSizes(true);
    }
    // Carries the user's choice to the model. While refresh() is setting the current row itself,
    // m_updating stops the change from being written back; a null item means that no row is
    // current.
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_updating || !item || !m_model)
            return;
        m_model->setSelectedID(item->data(idRole).toUuid());
    });
    m_thumbnailRefresh.follow(model, &DocumentModel::thumbnailCacheChanged);
}

// Rows stand in the order of openFiles(), so the row number serves as the index. The pointer leads
// into the model's own list: use it at once, or copy the entry if it is needed later. Null for a
// row out of range or a missing model.
const OpenFile* DocumentListView::entryAt(int row) const
{
    if (!m_model || row < 0 || row >= m_model->openFiles().size())
        return nullptr;
    return &m_model->openFiles()[row];
}

// Rebuilds the rows only when the ids, addresses or their order differ from the model. Otherwise
// the items stay, with their icons, and just the current row is set anew.
void DocumentListView::refresh()
{
    if (!m_model)
        return;
    const QSignalBlocker blocker(this);
    m_updating = true;
    const QList<OpenFile>& files = m_model->openFiles();
    bool sameRows = count() == files.size();
    // The address is compared as well as the id, because the name, the tooltip and the dragged
    // file all come from it.
    for (int i = 0; sameRows && i < files.size(); ++i) {
        const QListWidgetItem* row = item(i);
        sameRows = row->data(idRole).toUuid() == files[i].id && row->data(urlRole).toUrl() == files[i].url;
    }
    if (!sameRows) {
        clear();
        for (const OpenFile& file : files) {
            const QString name = QFileInfo(file.url.path()).fileName();
            auto* row = new QListWidgetItem(m_presentation == Presentation::list
                                                ? name + QStringLiteral("\n") + kindLabel(file.kind)
                                                : name);
            row->setData(idRole, file.id);
            row->setData(urlRole, file.url);
            row->setToolTip(file.url.toLocalFile() + QStringLiteral("\n可拖到文件管理器或其他应用"));
            addItem(row);
        }
        updateThumbnails();
    }
    const std::optional<QUuid> selected = m_model->selectedID();
    // Cleared first, so that no row stays current when the model has no selection or its id is not
    // in the list.
    setCurrentRow(-1);
    for (int i = 0; i < count(); ++i)
        if (selected && item(i)->data(idRole).toUuid() == *selected)
            setCurrentRow(i);
    m_updating = false;
    requestVisibleThumbnails();
}

// Runs after a rebuild and when the model's thumbnail cache changes. Thumbnails are looked up by
// file address.
void DocumentListView::updateThumbnails()
{
    if (!m_model)
        return;
    const int side = iconSize().width();
    // One empty tile shared by every row still waiting for its thumbnail.
    std::optional<QIcon> emptyTile;
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* row = item(i);
        const QImage thumbnail = m_model->thumbnailCache().value(row->data(urlRole).toUrl());
        // True once the row has shown a real thumbnail; the empty tile does not count.
        const bool hasIcon = row->data(Qt::UserRole + 3).toBool();
        // A row whose thumbnail has left the cache keeps the picture it already has. Only a row
        // that has not had one gets the empty tile.
        if (!thumbnail.isNull() || !hasIcon) {
            if (thumbnail.isNull() && !emptyTile)
                emptyTile = tileIcon(thumbnail, side);
            row->setIcon(thumbnail.isNull() ? *emptyTile : tileIcon(thumbnail, side));
            row->setData(Qt::UserRole + 3, !thumbnail.isNull());
        }
    }
}

// Called after a refresh, a scroll, a show and a resize, the moments when other rows may come into
// view. Limiting it to rows that touch the viewport keeps a long list from requesting every
// thumbnail at once.
void DocumentListView::requestVisibleThumbnails()
{
    // A hidden list asks for nothing: with one file the sidebar is closed, and its thumbnail would
    // take the document's engine while the first page renders.
    if (!m_model || !isVisible())
        return;
    const QRect visible = viewport()->rect();
    for (int i = 0; i < count(); ++i) {
        if (!visualItemRect(item(i)).intersects(visible))
            continue;
        if (const OpenFile* entry = entryAt(i))
            m_model->requestThumbnail(*entry);
    }
}

// The base class scrolls first, so the rows are measured at their new positions.
void DocumentListView::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    requestVisibleThumbnails();
}

// Makes up for refreshes that happened while the list was hidden and requested nothing.
void DocumentListView::showEvent(QShowEvent* event)
{
    QListWidget::showEvent(event);
    requestVisibleThumbnails();
}

// A larger viewport can uncover rows without any scrolling.
void DocumentListView::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    requestVisibleThumbnails();
}

QStringList DocumentListView::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

// Dragged rows travel as file addresses, matching the one type named in mimeTypes(). The caller
// takes ownership of the returned object.
QMimeData* DocumentListView::mimeData(const QList<QListWidgetItem*>& items) const
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QListWidgetItem* row : items)
        urls.append(row->data(urlRole).toUrl());
    data->setUrls(urls);
    return data;
}

QMenu* DocumentListView::contextMenuFor(int row)
{
    const OpenFile* found = entryAt(row);
    if (!found)
        return nullptr;
    // A copy, because the actions run later, when the model's list may have changed and the
    // pointer may no longer be valid.
    const OpenFile entry = *found;
    auto* menu = new QMenu(this);
    // The menu is opened without waiting for it, so it deletes itself on closing; as a child of
    // the list it also goes if the list is destroyed first.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<DocumentModel> model = m_model;
    menu->addAction(QStringLiteral("从窗口中移除"), this, [model, entry] {
        if (!model)
            return;
        // The request acts on the selection, so the clicked row has to be selected first. The
        // trash action below does the same.
        model->setSelectedID(entry.id);
        model->requestCloseSelected();
    });
    menu->addAction(QStringLiteral("在文件管理器中显示"), this,
                    [entry] { DesktopServices::shared().revealInFileManager({entry.url}); });
    if (entry.kind == DocKind::image) {
        menu->addAction(QStringLiteral("将图片移到废纸篓"), this, [model, entry] {
            if (!model)
                return;
            model->setSelectedID(entry.id);
            model->requestTrashSelectedImage();
        });
    }
    return menu;
}

void DocumentListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // A click on the empty area below the rows opens no menu.
    if (!index.isValid())
        return;
    if (QMenu* menu = contextMenuFor(index.row()))
        menu->popup(event->globalPos());
}

} // namespace quillet
