// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AtomicFile.h"
#include "support/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::fixtures;

namespace {
// Replaces files on disk and checks their bytes, their permissions and what is left in the folder
// around them. The replacing call returns an optional failure, so a false result means success.
// Both tests end by comparing a sorted listing of the folder, hidden entries included, with an
// exact list, so a leftover temporary file makes them fail.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

TEST(AtomicFile, ReplacesThroughLinksKeepingPermissionsAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.bin"));
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    writeAll(target, "old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // Read back rather than written out, since Qt adds the current user's own bits to those that
    // were set.
    const QFileDevice::Permissions before = QFile::permissions(target);
    ASSERT_TRUE(QFile::link(target, link));

    EXPECT_FALSE(AtomicFile::replace(link, "new bytes"));
    // Renaming new bytes over the link itself would turn it into a plain file and leave the target
    // with the old ones.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(target), "new bytes");
    EXPECT_EQ(QFile::permissions(target), before);

    // A new file gets the usual permissions, not those of a private temporary file.
    const mode_t mask = umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    EXPECT_FALSE(AtomicFile::replace(fresh, "x"));
    // The mask belongs to the whole process, so it is put back before later tests create files.
    umask(mask);
    EXPECT_TRUE(QFile::permissions(fresh) & QFile::ReadOther);
    EXPECT_EQ(entries(dir.path()), (QStringList{"fresh.bin", "link.bin", "target.bin"}));
}

TEST(AtomicFile, AFailureSaysWhyAndLeavesTheFolderAsItWas)
{
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("plain")), "x");
    struct Case {
        QString path;
        int posixError;
    };
    // The first path has no parent folder, and the second has a plain file where its parent should
    // be, so each fails with an error of its own.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing/out.bin")), ENOENT},
        {dir.filePath(QStringLiteral("plain/out.bin")), ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<PlatformFailure> failure = AtomicFile::replace(c.path, "bytes");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, PlatformFailure::Kind::fileNotReplaced);
        EXPECT_EQ(failure->path, c.path);
        EXPECT_EQ(failure->posixError, c.posixError);
        EXPECT_FALSE(failure->reason.isEmpty());
    }
    // Neither attempt may create the missing folder or touch the file that stood in the way.
    EXPECT_EQ(entries(dir.path()), QStringList{"plain"});
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("plain"))), "x");
}
