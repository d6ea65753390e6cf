// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/DesktopThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillet;

namespace {

// Sets the desktop thumbnail cache to work on a real directory tree and looks at the outcome on
// disk. The fixture points XDG_CACHE_HOME at a scratch directory and makes a five-byte source file
// with a fixed modification time. The helpers work out where an entry for that file belongs and
// build images whose tags match it, so a test can lay out entries by hand, call find() or store(),
// and check the returned image, the files, their modes or their links. Tests that loop over cases
// in one cache clear it, or overwrite the same entry, between cases.
constexpr qint64 fileTime = 1700000000;

// A scratch cache of the test's own, one file to thumbnail and a folder outside the cache.
class DesktopThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = qgetenv("XDG_CACHE_HOME");
        // Must be in place before a test calls find() or store(), or they would work on the user's
        // real cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        QFile file(files.filePath(QStringLiteral("photo.jpg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
        // Bytes still buffered here would be written at close() and move the modification time set
        // next.
        file.flush();
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(fileTime), QFileDevice::FileModificationTime));
        file.close();
        // Taken once the file has its final size and time, since the tags in tagged() repeat
        // exactly these: 1700000000 and 5.
        source = *DesktopThumbnailCache::source(QUrl::fromLocalFile(file.fileName()));
        ASSERT_EQ(source.modified, fileTime);
    }
    // The variable belongs to the whole process. gtest runs this even after a fatal failure in
    // SetUp(), so the old value is saved there before anything can fail.
    void TearDown() override { qputenv("XDG_CACHE_HOME", previous); }

    // Without a size class this is the thumbnails folder itself, which the tests remove, link or
    // re-mode as a whole.
    QString folder(const char* sizeClass = nullptr) const
    {
        return cache.filePath(QStringLiteral("thumbnails")) + (sizeClass ? QStringLiteral("/") + sizeClass : QString());
    }
    // The name is the MD5 of the URI's bytes in hexadecimal, worked out here apart from the cache,
    // so a change in the cache's naming makes the tests fail.
    QString entry(const char* sizeClass) const
    {
        return folder(sizeClass) + QLatin1Char('/')
            + QString::fromLatin1(QCryptographicHash::hash(source.uri, QCryptographicHash::Md5).toHex())
            + QStringLiteral(".png");
    }
    // By default the tags match the source file, so a refusal comes from what the test changed. A
    // null `size` leaves the size tag out altogether.
    QImage tagged(int side, const QString& modified = QString::number(fileTime),
                  const QString& size = QStringLiteral("5")) const
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
        image.setText(QStringLiteral("Thumb::MTime"), modified);
        if (!size.isNull())
            image.setText(QStringLiteral("Thumb::Size"), size);
        return image;
    }
    // A valid thumbnail of the file at `path`, its folders made as a file manager would.
    bool place(const QString& path, const QImage& image) const
    {
        // QImage::save() makes no folders, so the path has to exist first.
        return QDir().mkpath(QFileInfo(path).path()) && image.save(path, "png");
    }
    // As a window asks whose thumbnails fit 256 pixels: the large class or a larger one.
    QImage found() const { return DesktopThumbnailCache::find(source, QSize(256, 256)); }

    // Separate directories, so that a link from the cache into `outside` really leaves it.
    QTemporaryDir cache;
    QTemporaryDir files;
    QTemporaryDir outside;
    DesktopThumbnailCache::Source source;
    QByteArray previous;
};

// Uses lstat, so a link reports itself and not its target. The mask keeps the set-id and sticky
// bits too, so comparing with 0700 also shows that none of them is set; -1 stands for a path that
// cannot be examined.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool isLink(const QString& path)
{
    return QFileInfo(path).isSymLink();
}

// Empty for whatever cannot be opened for reading, a directory included.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(DesktopThumbnailCacheTest, TheTagsMustBeWholeNumbersInRangeThatMatchTheFile)
{
    struct Case {
        const char* modified;
        const char* size; // null: no size tag
        bool used;
    };
    // The spelling counts as well as the value: 1.7e9 and +1700000000 both equal the file's time
    // and are still refused. 2^64 + 5 would wrap round to 5, the true size, in a 64-bit parse that
    // ignored overflow.
    const Case cases[] = {
        {"1700000000", "5", true},
        {"1700000000", nullptr, true},
        {"1700000000.25", "5", true}, // fractions of a second
        {"1.7e9", "5", false},
        {"1e30", "5", false},
        {"+1700000000", "5", false},
        {" 1700000000", "5", false},
        {"1700000000.", "5", false},
        {"99999999999999999999", "5", false},
        {"1700000001", "5", false},
        {"1700000000", "5.0", false},
        {"1700000000", "5e0", false},
        {"1700000000", "-5", false},
        {"1700000000", "18446744073709551621", false}, // 2^64 + 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modified) + " / " + (c.size ? c.size : "none"));
        // Each case overwrites the same entry. The null QString, as opposed to an empty one, is
        // what makes tagged() omit the size tag.
        ASSERT_TRUE(place(entry("large"),
                          tagged(200, QString::fromLatin1(c.modified), c.size ? QString::fromLatin1(c.size) : QString())));
        EXPECT_EQ(found().isNull(), !c.used);
    }
}

TEST_F(DesktopThumbnailCacheTest, AnEntryLargerThanItsClassIsRefusedFromItsHeader)
{
    struct Case {
        const char* sizeClass;
        int side;
        bool used;
    };
    for (const Case& c : {Case{"large", 256, true}, Case{"large", 257, false}, Case{"x-large", 512, true},
                          Case{"x-large", 600, false}}) {
        SCOPED_TRACE(std::string(c.sizeClass) + " " + std::to_string(c.side));
        // A lookup goes on to larger classes, so an entry left by an earlier case could answer in
        // place of the one under test.
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(place(entry(c.sizeClass), tagged(c.side)));
        EXPECT_EQ(found().isNull(), !c.used);
    }
    // A header claiming 5700 × 5700 pixels, the rest of the entry anything at all.
    const auto bigEndian = [](quint32 value) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(value, bytes.data());
        return bytes;
    };
    // The chunk length of 13 covers the two four-byte sides and the five bytes after them. Those
    // five are given an explicit length because they contain zeros, which would otherwise end the
    // string early.
    const QByteArray header = QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + "IHDR" + bigEndian(5700)
        + bigEndian(5700) + QByteArray("\x08\x02\0\0\0", 5) + bigEndian(0);
    EXPECT_TRUE(DesktopThumbnailCache::readEntry(header + QByteArray(64, '\0'), 512, source).isNull());
    // Nor is an entry cut short, whose last chunk claims more than is left of it.
    QByteArray whole;
    QBuffer buffer(&whole);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && tagged(64).save(&buffer, "png"));
    // The uncut entry has to be accepted first, so that the refusal below can only come from the
    // cut.
    ASSERT_FALSE(DesktopThumbnailCache::readEntry(whole, 256, source).isNull());
    // A PNG ends in a 12-byte IEND chunk, so dropping 13 bytes also takes the last byte of the
    // chunk before it.
    EXPECT_TRUE(DesktopThumbnailCache::readEntry(whole.chopped(13), 256, source).isNull());
}

TEST_F(DesktopThumbnailCacheTest, AFifoInPlaceOfAnEntryIsPassedOverAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(folder("large")));
    ASSERT_TRUE(place(entry("x-large"), tagged(200)));
    const QByteArray fifo = QFile::encodeName(entry("large"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so the lookup runs on its own
    // thread, where the test can give up waiting for it.
    std::future<QImage> looking = std::async(std::launch::async, [this] { return found(); });
    const bool prompt = looking.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Without this a blocked lookup would hang the test for good, since get() below waits for the
    // thread. O_NONBLOCK keeps this open from blocking in turn when no reader is there.
    if (!prompt) {
        // A writer lets the blocked reader go.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    EXPECT_TRUE(prompt);
    EXPECT_EQ(looking.get().size(), QSize(200, 200)) << "the next class is still looked in";
}

TEST_F(DesktopThumbnailCacheTest, NothingIsReadOrWrittenThroughALinkOrInWhatIsNotTheUsers)
{
    struct Case {
        const char* name;
        // Leaves a valid thumbnail where it can be reached only through what the case makes.
        std::function<bool()> make;
        // Where a stored thumbnail must not be written.
        QString untouched;
    };
    const QString elsewhere = outside.filePath(QStringLiteral("thumbnails"));
    const Case cases[] = {
        {"an entry linking out of the cache",
         [&] {
             return place(elsewhere + "/theirs.png", tagged(200)) && QDir().mkpath(folder("large"))
                 && QFile::link(elsewhere + "/theirs.png", entry("large"));
         },
         elsewhere + "/theirs.png"},
        {"a thumbnails folder that is a link",
         [&] {
             // The thumbnail is renamed to the name the cache looks for, so that following the
             // link would find a valid entry; only the link itself can be the reason for refusing
             // it.
             return place(elsewhere + "/large/entry.png", tagged(200))
                 && QFile::rename(elsewhere + "/large/entry.png", elsewhere + "/large/" + QFileInfo(entry("large")).fileName())
                 && QFile::link(elsewhere, folder());
         },
         elsewhere + "/large"},
        {"a size-class folder that is a link",
         [&] {
             return place(elsewhere + "/large/entry.png", tagged(200))
                 && QFile::rename(elsewhere + "/large/entry.png", elsewhere + "/large/" + QFileInfo(entry("large")).fileName())
                 && QDir().mkpath(folder()) && QFile::link(elsewhere + "/large", folder("large"));
         },
         elsewhere + "/large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        // When the case before left the thumbnails folder as a link, removing a directory does not
        // take it away, so the link is deleted here.
        QFile::remove(folder());
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(c.make());
        // `untouched` is a file in the first case and a folder in the others: the contents are
        // compared for the file, the list of names for the folders.
        const QByteArray before = contentsOf(c.untouched);
        const QStringList beforeNames = QDir(c.untouched).entryList(QDir::Files);
        EXPECT_TRUE(found().isNull());
        QImage ours = tagged(200);
        // Green tells our own stored thumbnail from the magenta one behind the link.
        ours.fill(Qt::green);
        DesktopThumbnailCache::store(source, ours, 256);
        if (QFileInfo(c.untouched).isDir()) {
            EXPECT_EQ(QDir(c.untouched).entryList(QDir::Files), beforeNames);
        } else {
            EXPECT_EQ(contentsOf(c.untouched), before);
            EXPECT_FALSE(isLink(entry("large"))) << "the link is replaced by a thumbnail of our own";
            EXPECT_EQ(found().pixel(0, 0), QColor(Qt::green).rgb());
        }
    }
}

TEST_F(DesktopThumbnailCacheTest, WhatBelongsToAnotherUserIsNotUsed)
{
    // Past the skip the process may change owners, so file permissions would not keep it from
    // reading the entry: the refusals below come from the ownership itself.
    ASSERT_TRUE(place(entry("large"), tagged(200)));
    // Only root can hand a file to another user; others skip.
    if (::chown(QFile::encodeName(entry("large")).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "cannot give a file away as this user";
    EXPECT_TRUE(found().isNull()) << "an entry";
    // Given back and found again, so that the next refusal can only be due to the folder.
    ASSERT_EQ(::chown(QFile::encodeName(entry("large")).constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_FALSE(found().isNull());
    ASSERT_EQ(::chown(QFile::encodeName(folder("large")).constData(), 65534, 65534), 0);
    EXPECT_TRUE(found().isNull()) << "a size-class folder";
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
    DesktopThumbnailCache::store(source, tagged(100), 128);
    EXPECT_FALSE(QFile::exists(entry("normal"))) << "a thumbnails folder";
}

TEST_F(DesktopThumbnailCacheTest, FoldersOpenToOthersAreTightenedToTheUserAlone)
{
    for (const char* sizeClass : {"large", "normal"}) {
        ASSERT_TRUE(QDir().mkpath(folder(sizeClass)));
        // The mode given to mkpath's folders depends on the umask; chmod makes it exactly 0777.
        ASSERT_EQ(::chmod(QFile::encodeName(folder(sizeClass)).constData(), 0777), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    DesktopThumbnailCache::store(source, tagged(100), 128);
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(folder("normal")), 0700);
    EXPECT_EQ(modeOf(entry("normal")), 0600);
    // The lookup has to come before the next check: storing for 128 pixels puts nothing in the
    // large class, and it is looking there that tightens it.
    EXPECT_TRUE(found().isNull()) << "too small a class to be looked in";
    EXPECT_EQ(modeOf(folder("large")), 0700) << "looked in, and tightened, all the same";
}

TEST_F(DesktopThumbnailCacheTest, AThumbnailGoesIntoItsClassAndEverySmallerOneAtTheirSizes)
{
    struct Case {
        QSize made;
        int madeFor;
        QSize normal, large, xLarge; // zero: no entry
    };
    // The longer side is brought down to the class and the other follows: 400 × 100 becomes 256 ×
    // 64 in large and 128 × 32 in normal.
    const Case cases[] = {
        {{512, 384}, 512, {128, 96}, {256, 192}, {512, 384}},
        {{100, 50}, 512, {100, 50}, {100, 50}, {100, 50}}, // never enlarged
        {{198, 256}, 256, {99, 128}, {198, 256}, {0, 0}},
        {{400, 100}, 256, {128, 32}, {256, 64}, {0, 0}}, // larger than its class: shrunk to fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.made.width()) + "x" + std::to_string(c.made.height()) + " for "
                     + std::to_string(c.madeFor));
        QDir(folder()).removeRecursively();
        // A format with an alpha channel but opaque pixels, so the check for no alpha below means
        // something.
        QImage made(c.made, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::magenta);
        DesktopThumbnailCache::store(source, made, c.madeFor);
        const std::pair<const char*, QSize> expected[] = {
            {"normal", c.normal}, {"large", c.large}, {"x-large", c.xLarge}, {"xx-large", {0, 0}}};
        for (const auto& [sizeClass, size] : expected) {
            // A missing file loads as a null image of size 0 × 0, so one comparison covers both
            // the sizes and the absent entries.
            const QImage stored(entry(sizeClass));
            EXPECT_EQ(stored.size(), size) << sizeClass;
            if (stored.isNull())
                continue;
            EXPECT_FALSE(stored.hasAlphaChannel()) << "opaque pixels are shared without alpha";
            // The source holds only the text "hello", so this type can only come from its .jpg
            // name.
            EXPECT_EQ(stored.text(QStringLiteral("Thumb::Mimetype")), QStringLiteral("image/jpeg"));
            EXPECT_EQ(modeOf(entry(sizeClass)), 0600);
        }
    }
}

TEST_F(DesktopThumbnailCacheTest, ReadingPicksTheSmallestClassLargeEnough)
{
    QImage small = tagged(128);
    small.fill(Qt::red);
    ASSERT_TRUE(place(entry("normal"), small));
    EXPECT_TRUE(found().isNull()) << "a class smaller than asked for is not used";
    ASSERT_TRUE(place(entry("xx-large"), tagged(600)));
    EXPECT_EQ(found().size(), QSize(256, 256)) << "a larger class, shrunk";
    QImage green = tagged(200);
    green.fill(Qt::green);
    // The class decides, not the picture's own size: this 200-pixel image in large is preferred to
    // the 600-pixel one in xx-large.
    ASSERT_TRUE(place(entry("large"), green));
    EXPECT_EQ(found().pixel(0, 0), QColor(Qt::green).rgb());
    EXPECT_EQ(DesktopThumbnailCache::find(source, QSize(100, 100)).pixel(0, 0), QColor(Qt::red).rgb());
    // The longer side picks the class: 220 needs 256 and 320 needs 512, while 1025 is beyond them
    // all and gives 0.
    EXPECT_EQ(DesktopThumbnailCache::classPixels(QSize(180, 220)), 256);
    EXPECT_EQ(DesktopThumbnailCache::classPixels(QSize(320, 320)), 512);
    EXPECT_EQ(DesktopThumbnailCache::classPixels(QSize(1025, 10)), 0);
}
