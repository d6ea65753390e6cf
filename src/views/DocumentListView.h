#pragma once
// The sidebar's list of a window's open files: one row per entry with its name and kind.
// Choosing a row selects the entry in the model; the highlighted row follows the model.

#include "model/DocumentModel.h"

#include <QListWidget>
#include <QPointer>

namespace quillet {

class DocumentListView : public QListWidget {
    Q_OBJECT

public:
    explicit DocumentListView(DocumentModel* model, QWidget* parent = nullptr);

    // Rebuilds the rows from the model when the list changed and moves the highlight.
    void refresh();

private:
    QPointer<DocumentModel> m_model;
    bool m_updating = false;
};

} // namespace quillet
