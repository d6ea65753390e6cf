#include "views/DocumentListView.h"

#include "model/DocumentModel.h"

#include <QFileInfo>
#include <QSignalBlocker>

namespace quillet {

namespace {
constexpr int idRole = Qt::UserRole + 1;

QString kindLabel(DocKind kind)
{
    return kind == DocKind::pdf ? QStringLiteral("PDF") : QStringLiteral("图片");
}
} // namespace

DocumentListView::DocumentListView(DocumentModel* model, QWidget* parent)
    : QListWidget(parent)
    , m_model(model)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMinimumWidth(160);
    connect(this, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (m_updating || !item || !m_model)
            return;
        m_model->setSelectedID(item->data(idRole).toUuid());
    });
}

void DocumentListView::refresh()
{
    if (!m_model)
        return;
    const QSignalBlocker blocker(this);
    m_updating = true;
    const QList<OpenFile>& files = m_model->openFiles();
    bool sameRows = count() == files.size();
    for (int i = 0; sameRows && i < files.size(); ++i) {
        const QListWidgetItem* row = item(i);
        sameRows = row->data(idRole).toUuid() == files[i].id
            && row->data(Qt::UserRole + 2).toUrl() == files[i].url;
    }
    if (!sameRows) {
        clear();
        for (const OpenFile& file : files) {
            auto* row = new QListWidgetItem(QFileInfo(file.url.path()).fileName() + QStringLiteral("\n")
                                            + kindLabel(file.kind));
            row->setData(idRole, file.id);
            row->setData(Qt::UserRole + 2, file.url);
            row->setToolTip(file.url.toLocalFile());
            addItem(row);
        }
    }
    const std::optional<QUuid> selected = m_model->selectedID();
    setCurrentRow(-1);
    for (int i = 0; i < count(); ++i)
        if (selected && item(i)->data(idRole).toUuid() == *selected)
            setCurrentRow(i);
    m_updating = false;
}

} // namespace quillet
