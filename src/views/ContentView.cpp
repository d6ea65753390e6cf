#include "views/ContentView.h"

#include "model/DocumentModel.h"
#include "views/DocumentListView.h"
#include "views/EmptyStateView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>

namespace quillet {

ContentView::ContentView(DocumentModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_list = new DocumentListView(model, m_splitter);
    m_viewer = new QStackedWidget(m_splitter);
    m_emptyState = new EmptyStateView(m_viewer);
    m_selectedFileView = new QLabel(m_viewer);
    m_selectedFileView->setAlignment(Qt::AlignCenter);
    m_viewer->addWidget(m_emptyState);
    m_viewer->addWidget(m_selectedFileView);
    m_splitter->addWidget(m_list);
    m_splitter->addWidget(m_viewer);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({220, 680});
    m_splitter->setChildrenCollapsible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    connect(m_emptyState, &EmptyStateView::clicked, this, [this] {
        if (m_model)
            m_model->openFilePanel(false);
    });
    connect(model, &DocumentModel::changed, this, &ContentView::scheduleRefresh);
    // Deferred, so whoever made the content hears of a file that is already selected.
    scheduleRefresh();
}

void ContentView::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void ContentView::refresh()
{
    if (!m_model)
        return;
    m_list->setVisible(m_model->showSidebar());
    m_list->refresh();
    const std::optional<OpenFile> selected = m_model->selectedFile();
    if (!selected) {
        m_viewer->setCurrentWidget(m_emptyState);
        return;
    }
    m_selectedFileView->setText(QFileInfo(selected->url.path()).fileName());
    m_viewer->setCurrentWidget(m_selectedFileView);
    Q_EMIT selectedFileShown();
}

} // namespace quillet
