// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"
#include "support/PdfFixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quillet;
using namespace quillet::fixtures;

namespace {

// Each test gets its own desktop cache folder.
class DocumentModelSharedThumbnails : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so the old value is kept for TearDown().
    // GoogleTest builds a new fixture object for each test, so both temporary folders start out
    // empty.
    void SetUp() override
    {
        previous = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", previous); }

    // Builds the path the freedesktop thumbnail layout prescribes: the MD5, in hex, of the file's
    // encoded URI. The hash covers the name and not the content, so a rewritten file keeps its
    // entry's path and only the tags can tell that the entry is stale.
    QString cachedPath(const char* sizeClass, const QString& file) const
    {
        const QByteArray uri = QUrl::fromLocalFile(file).toEncoded();
        return cache.filePath(QStringLiteral("thumbnails/%1/%2.png")
                                  .arg(QLatin1String(sizeClass),
                                       QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())));
    }

    // The thumbnail the model ends up with for a file opened alone.
    static QImage thumbnailThroughTheModel(const QString& path)
    {
        DocumentModel model;
        model.open({url(path)});
        model.requestThumbnail(model.openFiles()[0]);
        // The order matters: the workers have to finish first, and only then can the pending
        // events hand their result to the model. A request that yields nothing ends as a null
        // image.
        QThreadPool::globalInstance()->waitForDone();
        test::processPendingEvents();
        return model.thumbnailCache().value(url(path));
    }

    QTemporaryDir cache;
    QTemporaryDir files;
    QByteArray previous;
};

// The mask drops the file type bits and keeps the permissions. A missing path gives −1, which
// equals no expected mode.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

} // namespace

TEST_F(DocumentModelSharedThumbnails, AMadeThumbnailIsSharedUnderItsURIsNameWithItsTags)
{
    const QString path = save(quadrants(800, 600), files, QStringLiteral("photo one.jpg"));
    EXPECT_EQ(thumbnailThroughTheModel(path).size(), QSize(320, 240));

    // The longer side is scaled to the class size: 800 × 600 becomes 128 × 96, 256 × 192 and 512 ×
    // 384.
    const std::pair<const char*, QSize> classes[] = {
        {"normal", {128, 96}}, {"large", {256, 192}}, {"x-large", {512, 384}}};
    for (const auto& [sizeClass, size] : classes) {
        SCOPED_TRACE(sizeClass);
        const QString shared = cachedPath(sizeClass, path);
        const QImage cached(shared);
        EXPECT_EQ(cached.size(), size);
        // The tag holds the encoded URI, with the space as %20, the same spelling that is hashed
        // for the file name.
        EXPECT_EQ(cached.text(QStringLiteral("Thumb::URI")), QStringLiteral("file://") + files.path() + "/photo%20one.jpg");
        EXPECT_EQ(cached.text(QStringLiteral("Thumb::MTime")),
                  QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        EXPECT_EQ(cached.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(path).size()));
        EXPECT_EQ(cached.text(QStringLiteral("Thumb::Mimetype")), QStringLiteral("image/jpeg"));
        EXPECT_FALSE(cached.hasAlphaChannel());
        EXPECT_TRUE(showsQuadrantsUpright(cached));
        EXPECT_EQ(modeOf(shared), 0600);
        EXPECT_EQ(modeOf(cache.filePath("thumbnails/") + sizeClass), 0700);
        // Exactly one file in the folder also rules out a second entry under another name.
        EXPECT_EQ(QDir(cache.filePath("thumbnails/") + sizeClass).entryList(QDir::Files).size(), 1) << "no temporary left";
    }
    EXPECT_EQ(modeOf(cache.filePath("thumbnails")), 0700);
    EXPECT_FALSE(QDir(cache.filePath("thumbnails/xx-large")).exists());
}

TEST_F(DocumentModelSharedThumbnails, EachFileIsSharedAtItsClassSizeOrItsOwn)
{
    struct Case {
        const char* name;
        vips::VImage image; // or a PDF when empty
        QSize normal, large, xLarge; // zero: no entry
        bool alpha;
    };
    // Nothing is enlarged: 100 × 50 stays as it is in all three classes, and 400 × 300 is shrunk
    // for the first two but kept for x-large. The page is scaled by its height, so 595 × 128 / 842
    // gives 90 and 595 × 256 / 842 gives 181.
    const Case cases[] = {
        {"small.png", quadrants(100, 50), {100, 50}, {100, 50}, {100, 50}, false},
        {"clear.png", solid(400, 300, QColor(0, 0, 255, 128)), {128, 96}, {256, 192}, {400, 300}, true},
        // An A4 page: 595 × 842 points.
        {"page.pdf", vips::VImage(), {90, 128}, {181, 256}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        if (c.image.is_null()) {
            path = files.filePath(QString::fromLatin1(c.name));
            ASSERT_TRUE(test::writeFile(path, test::makeNumberedPdf(1)));
        } else {
            path = save(c.image, files, QString::fromLatin1(c.name));
        }
        const QImage shown = thumbnailThroughTheModel(path);
        // The model's own thumbnail is bounded by 320 × 320 for images and by 180 × 220 for PDFs,
        // whatever the shared classes hold.
        EXPECT_LE(shown.width(), c.image.is_null() ? 180 : 320);
        EXPECT_LE(shown.height(), c.image.is_null() ? 220 : 320);
        const std::pair<const char*, QSize> classes[] = {
            {"normal", c.normal}, {"large", c.large}, {"x-large", c.xLarge}, {"xx-large", {0, 0}}};
        for (const auto& [sizeClass, size] : classes) {
            // Loading a missing file gives a null image of 0 × 0, so the zero sizes in the table
            // check that no entry was written.
            const QImage cached(cachedPath(sizeClass, path));
            // The width may be one pixel off because it comes from rounding the page's
            // proportions; the height must match exactly.
            EXPECT_NEAR(cached.width(), size.width(), 1) << sizeClass;
            EXPECT_EQ(cached.height(), size.height()) << sizeClass;
            if (cached.isNull())
                continue;
            EXPECT_EQ(cached.hasAlphaChannel(), c.alpha) << sizeClass;
            if (c.alpha) {
                EXPECT_TRUE(near(colourAt(cached, 0.5, 0.5), QColor(0, 0, 255, 128), 2)) << sizeClass;
            }
        }
    }
}

TEST_F(DocumentModelSharedThumbnails, AForeignThumbnailIsUsedWithoutReadingTheFile)
{
    // Nothing could decode this file: a thumbnail can only come from the cache.
    const QString path = files.filePath(QStringLiteral("camera.jpg"));
    writeAll(path, "not a picture at all");
    // Writes an entry as another program would. The URI and the time must match the file as it is
    // now, since an entry with another time counts as stale. The folder is made first because
    // QImage does not create it.
    const auto place = [&](const char* sizeClass, QSize size, QColor colour) {
        QDir().mkpath(cache.filePath("thumbnails/") + sizeClass);
        QImage foreign(size, QImage::Format_RGB32);
        foreign.fill(colour);
        foreign.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
        foreign.setText(QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
        return foreign.save(cachedPath(sizeClass, path));
    };
    // Too small for the window's 320 pixels.
    ASSERT_TRUE(place("large", QSize(256, 192), Qt::red));
    // The entry's longer side is 256, below 320, so it is passed over. Decoding the file then
    // fails too, and no thumbnail is left.
    EXPECT_TRUE(thumbnailThroughTheModel(path).isNull());
    ASSERT_TRUE(place("x-large", QSize(512, 384), Qt::magenta));

    const QImage thumbnail = thumbnailThroughTheModel(path);
    // 512 × 384 is large enough and is scaled down to 320 × 240. Magenta rather than red shows
    // which of the two entries was used.
    EXPECT_EQ(thumbnail.size(), QSize(320, 240));
    EXPECT_TRUE(near(colourAt(thumbnail, 0.5, 0.5), Qt::magenta, 2));
}

TEST_F(DocumentModelSharedThumbnails, AThumbnailOfAnEarlierVersionIsIgnoredAndReplaced)
{
    const QString path = save(quadrants(800, 600), files, QStringLiteral("photo.jpg"));
    // Called only to fill the shared cache with entries for the first version.
    thumbnailThroughTheModel(path);
    // The file is rewritten with other pixels: same name, a later time.
    save(solid(800, 600, Qt::blue), files, QStringLiteral("photo.jpg"));
    // The file has to be open for its time to be set, and ReadWrite opens it without truncating
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The tag counts whole seconds, so two versions written within the same second could not be
    // told apart. A full minute keeps them distinct.
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
    file.close();

    // The first version was red at this point, so blue cannot come from the old entry.
    EXPECT_TRUE(near(colourAt(thumbnailThroughTheModel(path), 0.25, 0.25), Qt::blue, 40));
    const QImage cached(cachedPath("x-large", path));
    EXPECT_EQ(cached.text(QStringLiteral("Thumb::MTime")), QString::number(later.toSecsSinceEpoch()));
    EXPECT_TRUE(near(colourAt(cached, 0.25, 0.25), Qt::blue, 40));
}

TEST_F(DocumentModelSharedThumbnails, AnUnusableCacheOnlyMeansDecoding)
{
    const QString path = save(quadrants(800, 600), files, QStringLiteral("photo.jpg"));
    // A cache "folder" that is a file: nothing can be read or written there, even by root.
    const QString blocked = files.filePath(QStringLiteral("blocked"));
    writeAll(blocked, "x");
    // Replaces the folder chosen in SetUp(); TearDown() still restores the value from before the
    // test.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    EXPECT_TRUE(showsQuadrantsUpright(thumbnailThroughTheModel(path)));
}

TEST_F(DocumentModelSharedThumbnails, PicturesInsideTheCacheAreNotThumbnailedIntoIt)
{
    QDir().mkpath(cache.filePath("thumbnails/large"));
    const QString inside = save(quadrants(300, 200), cache, QStringLiteral("thumbnails/large/someone.png"));
    EXPECT_FALSE(thumbnailThroughTheModel(inside).isNull());
    EXPECT_FALSE(QDir(cache.filePath("thumbnails/x-large")).exists());
    // The one file is the picture itself. It still got a thumbnail in the model, but no entry was
    // written beside it.
    EXPECT_EQ(QDir(cache.filePath("thumbnails/large")).entryList(QDir::Files).size(), 1);
}
