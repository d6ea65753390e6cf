#include "model/DocumentModel.h"
#include "support/EventLoop.h"
#include "support/ImageFixtures.h"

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
    void SetUp() override
    {
        previous = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", previous); }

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
        QThreadPool::globalInstance()->waitForDone();
        test::processPendingEvents();
        return model.thumbnailCache().value(url(path));
    }

    QTemporaryDir cache;
    QTemporaryDir files;
    QByteArray previous;
};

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

    const QString shared = cachedPath("x-large", path);
    ASSERT_TRUE(QFile::exists(shared));
    const QImage cached(shared);
    EXPECT_EQ(cached.text(QStringLiteral("Thumb::URI")), QStringLiteral("file://") + files.path() + "/photo%20one.jpg");
    EXPECT_EQ(cached.text(QStringLiteral("Thumb::MTime")),
              QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(cached.text(QStringLiteral("Thumb::Size")), QString::number(QFileInfo(path).size()));
    EXPECT_TRUE(showsQuadrantsUpright(cached));
    EXPECT_EQ(modeOf(shared), 0600);
    EXPECT_EQ(modeOf(cache.filePath("thumbnails")), 0700);
    EXPECT_EQ(modeOf(cache.filePath("thumbnails/x-large")), 0700);
    EXPECT_EQ(QDir(cache.filePath("thumbnails/x-large")).entryList(QDir::Files).size(), 1) << "no temporary left";
}

TEST_F(DocumentModelSharedThumbnails, AForeignThumbnailIsUsedWithoutReadingTheFile)
{
    // Nothing could decode this file: a thumbnail can only come from the cache.
    const QString path = files.filePath(QStringLiteral("camera.jpg"));
    writeAll(path, "not a picture at all");
    QDir().mkpath(cache.filePath("thumbnails/large"));
    QImage foreign(256, 192, QImage::Format_RGB32);
    foreign.fill(Qt::magenta);
    foreign.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()));
    foreign.setText(QStringLiteral("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    ASSERT_TRUE(foreign.save(cachedPath("large", path)));

    const QImage thumbnail = thumbnailThroughTheModel(path);
    EXPECT_EQ(thumbnail.size(), QSize(256, 192));
    EXPECT_TRUE(near(colourAt(thumbnail, 0.5, 0.5), Qt::magenta, 2));
}

TEST_F(DocumentModelSharedThumbnails, AThumbnailOfAnEarlierVersionIsIgnoredAndReplaced)
{
    const QString path = save(quadrants(800, 600), files, QStringLiteral("photo.jpg"));
    thumbnailThroughTheModel(path);
    // The file is rewritten with other pixels: same name, a later time.
    save(solid(800, 600, Qt::blue), files, QStringLiteral("photo.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime later = QDateTime::currentDateTime().addSecs(60);
    ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
    file.close();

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
    qputenv("XDG_CACHE_HOME", QFile::encodeName(blocked));
    EXPECT_TRUE(showsQuadrantsUpright(thumbnailThroughTheModel(path)));
}

TEST_F(DocumentModelSharedThumbnails, PicturesInsideTheCacheAreNotThumbnailedIntoIt)
{
    QDir().mkpath(cache.filePath("thumbnails/large"));
    const QString inside = save(quadrants(300, 200), cache, QStringLiteral("thumbnails/large/someone.png"));
    EXPECT_FALSE(thumbnailThroughTheModel(inside).isNull());
    EXPECT_FALSE(QDir(cache.filePath("thumbnails/x-large")).exists());
    EXPECT_EQ(QDir(cache.filePath("thumbnails/large")).entryList(QDir::Files).size(), 1);
}
