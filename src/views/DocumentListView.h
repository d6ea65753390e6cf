// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open files of a window with their thumbnails: a list in the sidebar, or a grid as the
// contact sheet. Choosing an entry selects it in the model; the highlight follows the model.
// Thumbnails are asked for as rows come into view. Rows drag out as file URLs and carry a
// context menu for removing, revealing and trashing. Main thread.

#include "model/DocumentModel.h"
#include "platform/CoalescedRefresh.h"

#include <QListWidget>
#include <QPointer>

namespace quillet {

class DocumentListView : public QListWidget {
    Q_OBJECT

public:
    enum class Presentation { list, grid };

    explicit DocumentListView(DocumentModel* model, QWidget* parent = nullptr,
                              Presentation presentation = Presentation::list);

    // Rebuilds the rows from the model when the list changed and moves the highlight.
    void refresh();
    // The menu a row offers; exposed so its actions can be driven directly.
    QMenu* contextMenuFor(int row);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void requestVisibleThumbnails();
    void updateThumbnails();
    const OpenFile* entryAt(int row) const;

    QPointer<DocumentModel> m_model;
    CoalescedRefresh m_thumbnailRefresh;
    Presentation m_presentation;
    bool m_updating = false;
};

} // namespace quillet
