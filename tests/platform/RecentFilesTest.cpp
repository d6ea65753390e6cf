// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RecentFiles.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>

using namespace quillet;

namespace {
// Checks the recent files list from two sides: what RecentFiles returns, and what GLib's bookmark
// parser finds in the file at storePath(). The fixture removes that file before each test and
// makes real, empty files in a temporary folder to put on the list. Direct access to the store
// comes after waitForWrites(), so that a pending write is neither missed nor lands on top of it.
// The parsed store is held by a unique_ptr whose deleter frees it through GLib.
struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

// The desktop's list as another program reads it.
BookmarkFile readStore()
{
    // A failed load is reported but does not end the test, and the caller then gets an empty list.
    BookmarkFile file(g_bookmark_file_new());
    EXPECT_TRUE(g_bookmark_file_load_from_file(file.get(), QFile::encodeName(RecentFiles::storePath()).constData(), nullptr));
    return file;
}

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The wait has to come before the removal, or a write left over from an earlier test could
        // bring the file back.
        RecentFiles::waitForWrites();
        QFile::remove(RecentFiles::storePath());
    }

    QUrl file(const QString& name)
    {
        // Opening for writing creates the file, and it stays empty. It must exist because list()
        // and add() are expected to leave out missing files.
        QFile made(folder.filePath(name));
        EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        return QUrl::fromLocalFile(made.fileName());
    }

    // An entry another program put on the list before.
    static void addForeignEntry(const QUrl& url, const char* application)
    {
        RecentFiles::waitForWrites();
        BookmarkFile store(g_bookmark_file_new());
        // The result is ignored on purpose of the first call: with no store yet the load fails and
        // the entry goes into an empty list. Later calls load what is there and keep it.
        g_bookmark_file_load_from_file(store.get(), QFile::encodeName(RecentFiles::storePath()).constData(), nullptr);
        const QByteArray uri = url.toEncoded();
        g_bookmark_file_set_mime_type(store.get(), uri.constData(), "text/plain");
        g_bookmark_file_add_application(store.get(), uri.constData(), application, "other %u");
        // GLib does not create missing folders when it writes the file.
        QDir().mkpath(QFileInfo(RecentFiles::storePath()).absolutePath());
        ASSERT_TRUE(g_bookmark_file_to_file(store.get(), QFile::encodeName(RecentFiles::storePath()).constData(), nullptr));
    }

    QTemporaryDir folder;
};
} // namespace

TEST_F(RecentFilesTest, OpenedFilesGoOnTheDesktopsListNewestFirst)
{
    const QUrl a = file("a.png"), b = file("b.pdf"), c = file("c.jpg");
    // Four URLs go in, but gone.png was never created and the last one is not a local file, so
    // only a and b may be recorded.
    RecentFiles::add({a, b, QUrl::fromLocalFile(folder.filePath("gone.png")), QUrl("https://host/x.png")});
    RecentFiles::add({c});
    EXPECT_EQ(RecentFiles::list(10), (QList<QUrl>{c, a, b})) << "the first of a batch is its most recent";
    EXPECT_EQ(RecentFiles::list(2), (QList<QUrl>{c, a}));
    // Opened again, it comes first.
    RecentFiles::add({b});
    EXPECT_EQ(RecentFiles::list(10), (QList<QUrl>{b, c, a}));

    // The lists above are checked without waiting, but reading the file directly needs the writes
    // finished.
    RecentFiles::waitForWrites();
    const BookmarkFile store = readStore();
    EXPECT_EQ(g_bookmark_file_get_size(store.get()), 3) << "missing files and other URLs are not recorded";
    const QByteArray uri = a.toEncoded();
    // GLib returns a copy that the caller frees, as with exec below.
    char* type = g_bookmark_file_get_mime_type(store.get(), uri.constData(), nullptr);
    EXPECT_STREQ(type, "image/png");
    g_free(type);
    char* exec = nullptr;
    unsigned count = 0;
    EXPECT_TRUE(g_bookmark_file_get_application_info(store.get(), uri.constData(), "Quillet", &exec, &count, nullptr, nullptr));
    // GLib hands the command back with the file in place of %u.
    EXPECT_EQ(QByteArray(exec), "quillet " + uri);
    g_free(exec);
    EXPECT_EQ(count, 1u);

    // A file removed since is not offered.
    QFile::remove(c.toLocalFile());
    EXPECT_EQ(RecentFiles::list(10), (QList<QUrl>{b, a}));
}

TEST_F(RecentFilesTest, ClearingTakesOnlyQuilletsEntriesOff)
{
    // Three cases: an entry of another program only, one that both programs share, and one of
    // Quillet only.
    const QUrl theirs = file("notes.txt"), shared = file("shared.png"), ours = file("ours.png");
    addForeignEntry(theirs, "Editor");
    addForeignEntry(shared, "Editor");
    RecentFiles::add({ours, shared});
    EXPECT_EQ(RecentFiles::list(10), (QList<QUrl>{ours, shared})) << "other programs' files are theirs to list";

    // An entry can name several applications. Clearing must take Quillet off the shared entry and
    // leave Editor there, while the entry that had no other application goes altogether.
    RecentFiles::clear();
    EXPECT_TRUE(RecentFiles::list(10).isEmpty());
    RecentFiles::waitForWrites();
    const BookmarkFile store = readStore();
    EXPECT_TRUE(g_bookmark_file_has_item(store.get(), theirs.toEncoded().constData()));
    EXPECT_TRUE(g_bookmark_file_has_application(store.get(), shared.toEncoded().constData(), "Editor", nullptr));
    EXPECT_FALSE(g_bookmark_file_has_application(store.get(), shared.toEncoded().constData(), "Quillet", nullptr));
    EXPECT_FALSE(g_bookmark_file_has_item(store.get(), ours.toEncoded().constData()));
}

TEST_F(RecentFilesTest, ALargeBatchRecordsItsFirstFilesAndABrokenListIsWrittenAnew)
{
    QDir().mkpath(QFileInfo(RecentFiles::storePath()).absolutePath());
    QFile broken(RecentFiles::storePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The text breaks off inside a tag, so it cannot be parsed as XML. Adding must still work and
    // replace it.
    broken.write("<?xml version=\"1.0\"?><xbel version=\"1.0\"><bookmark href=");
    broken.close();

    QList<QUrl> batch;
    // Goes 20 over the limit. With a limit of N, files 0 to N-1 must be recorded and N to N+19
    // dropped.
    for (int i = 0; i < RecentFiles::maximumRecordedAtOnce + 20; ++i)
        batch.append(file(QStringLiteral("%1.png").arg(i)));
    RecentFiles::add(batch);
    // The size check below can hold only while the recording limit is no more than 1000.
    const QList<QUrl> listed = RecentFiles::list(1000);
    ASSERT_EQ(listed.size(), RecentFiles::maximumRecordedAtOnce);
    EXPECT_EQ(listed.first(), batch.first());
    EXPECT_EQ(listed.last(), batch[RecentFiles::maximumRecordedAtOnce - 1]);
}
