// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/QtPrinting.h"
#include "views/DocumentListView.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Names a file in a folder that is not expected to exist, since rows, menus and drags need no more
// than a URL; the thumbnail tests write real images. Most checks go both ways between list and
// model: acting on a row changes the model at once, while a change made in the model is brought to
// the rows by calling refresh().
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name);
}

// A shown list over one image (row 0) and one PDF (row 1). The model is declared first so that it
// outlives the list, which holds a pointer to it.
struct ListOfTwo {
    DocumentModel model;
    DocumentListView list{&model};
    ListOfTwo()
    {
        model.open({file("a.png"), file("b.pdf")});
        list.resize(240, 400);
        list.show();
        list.refresh();
    }
    QStringList menuTitles(int row)
    {
        QStringList titles;
        for (QAction* action : list.contextMenuFor(row)->actions())
            titles << action->text();
        return titles;
    }
    // Finds the action by its visible title. A title that is not in the menu triggers nothing, so
    // callers check the effect.
    void trigger(int row, const QString& title)
    {
        for (QAction* action : list.contextMenuFor(row)->actions())
            if (action->text() == title)
                action->trigger();
    }
};
} // namespace

TEST(DocumentListView, RowsFollowTheModelAndChoosingOneSelectsIt)
{
    ListOfTwo two;
    ASSERT_EQ(two.list.count(), 2);
    EXPECT_EQ(two.list.currentRow(), 0);
    two.list.setCurrentRow(1);
    EXPECT_EQ(two.model.selectedFile()->url, file("b.pdf"));
    // Moves from row 1 back to row 0 in the model; the list shows it after the refresh.
    two.model.moveSelection(-1);
    two.list.refresh();
    EXPECT_EQ(two.list.currentRow(), 0);
}

TEST(DocumentListView, ImagesOfferTheTrashAndEveryRowRemovalAndReveal)
{
    ScriptedDesktopServices::Installation services;
    ListOfTwo two;
    // Compared as whole lists, so the order counts and an extra entry for the PDF would fail.
    EXPECT_EQ(two.menuTitles(0),
              (QStringList{QStringLiteral("从窗口中移除"), QStringLiteral("在文件管理器中显示"), QStringLiteral("将图片移到废纸篓")}));
    EXPECT_EQ(two.menuTitles(1), (QStringList{QStringLiteral("从窗口中移除"), QStringLiteral("在文件管理器中显示")}));

    two.trigger(1, QStringLiteral("在文件管理器中显示"));
    ASSERT_EQ(services->revealedFiles.size(), 1);
    EXPECT_EQ(services->revealedFiles[0], QList<QUrl>{file("b.pdf")});

    two.trigger(1, QStringLiteral("从窗口中移除"));
    EXPECT_EQ(two.model.openFiles().size(), 1);
    EXPECT_EQ(two.model.openFiles()[0].url, file("a.png"));
}

TEST(DocumentListView, RowsDragOutAsFileURLs)
{
    ListOfTwo two;
    // Asks the item model for the data that a drag of row 0 would carry. The caller owns the
    // result, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(two.list.model()->mimeData({two.list.model()->index(0, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->urls(), QList<QUrl>{file("a.png")});
    EXPECT_TRUE(two.list.item(0)->toolTip().contains(QStringLiteral("可拖到文件管理器或其他应用")));
}

TEST(DocumentListView, VisibleRowsGetTheirThumbnails)
{
    QTemporaryDir dir;
    const QUrl photo = fixtures::url(fixtures::save(fixtures::quadrants(400, 300), dir, QStringLiteral("photo.png")));
    DocumentModel model;
    model.open({photo});
    DocumentListView list(&model);
    list.resize(240, 400);
    list.refresh();
    // Hidden (a window of one file has its sidebar closed), the list asks for none.
    test::processPendingEvents();
    // A request stays pending until its thumbnail is stored.
    EXPECT_TRUE(model.pendingThumbnailRequests().isEmpty());
    EXPECT_FALSE(model.thumbnailCache().contains(photo));
    list.show();
    ASSERT_TRUE(test::waitUntil([&] { return model.thumbnailCache().contains(photo); }));
    // The 400 by 300 photo is scaled by 0.8 to 320 by 240, keeping its shape.
    EXPECT_EQ(model.thumbnailCache().value(photo).size(), QSize(320, 240));
    EXPECT_FALSE(list.item(0)->icon().isNull());
}

TEST(DocumentListView, AWhiteThumbnailStandsOutFromTheWhiteList)
{
    QTemporaryDir dir;
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QString path = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(white.save(path));
    DocumentModel model;
    model.open({QUrl::fromLocalFile(path)});
    // Both presentations share one model, so the second may find the thumbnail already cached and
    // must still draw the edge.
    for (const auto presentation : {DocumentListView::Presentation::list, DocumentListView::Presentation::grid}) {
        DocumentListView list(&model, nullptr, presentation);
        list.resize(400, 400);
        list.show();
        list.refresh();
        // The icon is read only after this flag on the row has turned true.
        ASSERT_TRUE(test::waitUntil([&] { return list.item(0)->data(Qt::UserRole + 3).toBool(); }));
        const QImage tile = list.item(0)->icon().pixmap(list.iconSize()).toImage();
        // Across the middle, the picture's left edge is drawn in a visible grey.
        const QColor edge = tile.pixelColor(0, tile.height() / 2);
        // Checked first because a fully transparent pixel can have black as its colour, which
        // would pass the darkness test below with nothing drawn.
        EXPECT_GT(edge.alpha(), 0);
        // White has a grey value of 255, so the edge must be at least 21 levels darker.
        EXPECT_LT(qGray(edge.rgb()), 235) << edge.name().toStdString();
    }
}
