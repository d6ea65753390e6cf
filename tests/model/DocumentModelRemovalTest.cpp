// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// The content is six bytes of plain text, so no decoder would accept it whatever extension the
// name carries. The byte size test counts on exactly these six bytes. The file is flushed and
// closed when the QFile goes out of scope, before a caller uses the path.
QString touch(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("pixels");
    return path;
}

// The test account's data folder (the test main points it at a private home), removed first:
// an account that has never had a trash.
struct FreshAccount {
    // Initialised before the constructor's body runs, which needs it to know which folder to
    // remove.
    const QString dataHome = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    FreshAccount() { QDir(dataHome).removeRecursively(); }
    QString trashed(const QString& name) const { return dataHome + "/Trash/files/" + name; }
};
} // namespace

// The list does not depend on files existing at these paths. The first file opened becomes the
// selected one, so the first close request meets the edited a.png and has to wait for an answer.
TEST(DocumentModelRemoval, UneditedFilesLeaveAtOnceEditedOnesAsk)
{
    DocumentModel model;
    model.open({QUrl::fromLocalFile("/x/a.png"), QUrl::fromLocalFile("/x/b.png")});
    model.setEditedURLs({QUrl::fromLocalFile("/x/a.png")});
    model.requestCloseSelected();
    ASSERT_TRUE(model.filePendingRemoval());
    EXPECT_EQ(model.openFiles().size(), 2);
    model.removePendingFileWithoutSaving();
    EXPECT_FALSE(model.filePendingRemoval());
    EXPECT_EQ(model.openFiles().size(), 1);
    EXPECT_TRUE(model.editedURLs().isEmpty());
    // No selection is made here: after a.png has left, b.png is the selected file, and being
    // unedited it closes without a question.
    model.requestCloseSelected();
    EXPECT_TRUE(model.openFiles().isEmpty());
}

TEST(DocumentModelRemoval, UneditedImageGoesToTheTrashAndLeavesTheList)
{
    ScriptedDesktopServices::Installation services;
    const FreshAccount account;
    ASSERT_FALSE(account.dataHome.isEmpty());
    QTemporaryDir dir;
    const QString path = touch(dir, "photo.png");
    QTemporaryDir workingDirectory;
    const QString previous = QDir::currentPath();
    // The working directory belongs to the whole process. Pointing it at an empty folder makes a
    // trash created through a relative path show up there. It is put back before the checks.
    QDir::setCurrent(workingDirectory.path());
    DocumentModel model;
    model.open({QUrl::fromLocalFile(path)});
    model.requestTrashSelectedImage();
    QDir::setCurrent(previous);

    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(model.openFiles().isEmpty());
    EXPECT_EQ(services->trashedPaths, QStringList{path});
    // The home trash is made where the desktop looks for it, never in the working directory.
    EXPECT_TRUE(QFile::exists(account.trashed("photo.png")));
    EXPECT_TRUE(QFile::exists(account.dataHome + "/Trash/info/photo.png.trashinfo"));
    EXPECT_TRUE(QDir(workingDirectory.path()).isEmpty());
}

// The folder's name ends in .png, so looking at the extension alone would let it through.
TEST(DocumentModelRemoval, AFolderNamedLikeAnImageIsNotTrashed)
{
    ScriptedDesktopServices::Installation services;
    QTemporaryDir dir;
    QDir().mkdir(dir.filePath("album.png"));
    DocumentModel model;
    model.open({QUrl::fromLocalFile(dir.filePath("album.png"))});
    model.requestTrashSelectedImage();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("只能删除图片文件，不能删除文件夹"));
    EXPECT_TRUE(QFileInfo(dir.filePath("album.png")).isDir());
    EXPECT_EQ(model.openFiles().size(), 1);
}

TEST(DocumentModelRemoval, AFailedTrashKeepsTheEntryAndSaysWhy)
{
    ScriptedDesktopServices::Installation services;
    services->trashFailure = QStringLiteral("跨文件系统");
    QTemporaryDir dir;
    const QString path = touch(dir, "photo.png");
    DocumentModel model;
    model.open({QUrl::fromLocalFile(path)});
    // Marking the file as edited makes the request stop at the question first, so the scripted
    // failure is met on the path that follows the answer.
    model.setEditedURLs({QUrl::fromLocalFile(path)});
    model.requestTrashSelectedImage();
    ASSERT_TRUE(model.imagePendingTrash());
    model.trashPendingImageWithoutSaving();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("无法将「photo.png」移到废纸篓：跨文件系统"));
    EXPECT_EQ(model.openFiles().size(), 1);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(DocumentModelRemoval, PdfsAreNeverTrashedAndByteSizeFollowsTheDisk)
{
    QTemporaryDir dir;
    const QString path = touch(dir, "photo.png");
    DocumentModel model;
    EXPECT_EQ(model.currentFileByteSize(), 0);
    model.open({QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir.filePath("a.pdf"))});
    // The three sizes, 0 without a selection, 6 with photo.png selected and 0 once it is deleted,
    // show that the size is not remembered from opening.
    EXPECT_EQ(model.currentFileByteSize(), 6);
    QFile::remove(path);
    EXPECT_EQ(model.currentFileByteSize(), 0);
    // Moves from photo.png to a.pdf, which was never written to disk.
    model.moveSelection(1);
    model.requestTrashSelectedImage();
    EXPECT_FALSE(model.imagePendingTrash());
    EXPECT_EQ(model.openFiles().size(), 2);
}
