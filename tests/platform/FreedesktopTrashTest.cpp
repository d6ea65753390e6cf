#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read(const QString& path)
{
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
    QTemporaryDir dir;
    // A name the records percent-encode.
    const QString path = dir.filePath(QStringLiteral("照片 1#.png"));
    QString why;
    write(path, "first");
    ASSERT_TRUE(FreedesktopTrash::moveToTrash(path, &why)) << why.toStdString();
    write(path, "second");
    ASSERT_TRUE(FreedesktopTrash::moveToTrash(path, &why)) << why.toStdString();
    const int recordsBefore = int(trash("info").entryList(QDir::Files).size());

    ASSERT_TRUE(FreedesktopTrash::restore(path, &why)) << why.toStdString();
    EXPECT_EQ(read(path), QByteArray("second"));
    EXPECT_EQ(trash("info").entryList(QDir::Files).size(), recordsBefore - 1) << "its record is dropped";

    write(path, "third");
    EXPECT_FALSE(FreedesktopTrash::restore(path, &why));
    EXPECT_EQ(why, QStringLiteral("原来的位置已有同名文件"));
    EXPECT_EQ(read(path), QByteArray("third"));
    QFile::remove(path);
    ASSERT_TRUE(FreedesktopTrash::restore(path, &why)) << "the earlier one is still there";
    EXPECT_EQ(read(path), QByteArray("first"));
}

TEST(FreedesktopTrash, APathWithNothingInTheTrashOrNoFolderLeftSaysSo)
{
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(FreedesktopTrash::restore(dir.filePath(QStringLiteral("never.png")), &why));
    EXPECT_EQ(why, QStringLiteral("在废纸篓中找不到它"));
    EXPECT_FALSE(FreedesktopTrash::restore(dir.filePath(QStringLiteral("gone/x.png")), &why));
    EXPECT_EQ(why, QStringLiteral("原来的文件夹已不存在"));
}
