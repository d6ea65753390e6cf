// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Moves files to the trash and restores them by the path they had, telling copies of the same path
// apart by their bytes. Both directions return nothing on success and otherwise a failure whose
// kind the tests compare. The trash is looked up through XDG_DATA_HOME, which has to be set before
// the helpers here read it.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
    // A file that cannot be opened reads as empty, so the tests compare with contents that are
    // not.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The trash of the test account, which the test main keeps private.
QDir trash(const QString& part)
{
    return QDir(QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/") + part);
}
} // namespace

TEST(FreedesktopTrash, RestoringBringsBackTheLatestTrashOfAPathAndNeverOverwrites)
{
    using Kind = PlatformFailure::Kind;
    QTemporaryDir dir;
    // A name the records percent-encode.
    const QString path = dir.filePath(QStringLiteral("照片 1#.png"));
    write(path, "first");
    ASSERT_EQ(FreedesktopTrash::moveToTrash(path), std::nullopt);
    write(path, "second");
    ASSERT_EQ(FreedesktopTrash::moveToTrash(path), std::nullopt);
    // Counted rather than assumed, since the trash may hold records of other tests too.
    const int recordsBefore = int(trash("info").entryList(QDir::Files).size());

    ASSERT_EQ(FreedesktopTrash::restore(path), std::nullopt);
    EXPECT_EQ(read(path), QByteArray("second"));
    EXPECT_EQ(trash("info").entryList(QDir::Files).size(), recordsBefore - 1) << "its record is dropped";

    // With a new file at the path, the restore has to refuse and leave both that file and the
    // trashed one alone.
    write(path, "third");
    const std::optional<PlatformFailure> taken = FreedesktopTrash::restore(path);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind, Kind::restoreNameTaken);
    EXPECT_EQ(read(path), QByteArray("third"));
    QFile::remove(path);
    ASSERT_EQ(FreedesktopTrash::restore(path), std::nullopt) << "the earlier one is still there";
    // The first restore used up "second", so the copy left for this path is "first".
    EXPECT_EQ(read(path), QByteArray("first"));
}

TEST(FreedesktopTrash, APathWithNothingInTheTrashOrNoFolderLeftSaysSo)
{
    using Kind = PlatformFailure::Kind;
    QTemporaryDir dir;
    const std::optional<PlatformFailure> never = FreedesktopTrash::restore(dir.filePath(QStringLiteral("never.png")));
    ASSERT_TRUE(never);
    EXPECT_EQ(never->kind, Kind::restoreNotInTrash);
    // This path has nothing in the trash either, yet the missing folder is what gets reported.
    const std::optional<PlatformFailure> gone = FreedesktopTrash::restore(dir.filePath(QStringLiteral("gone/x.png")));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::restoreFolderGone);
}
