#include "imageio/DesktopThumbnailCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <glib.h>
#include <sys/stat.h>

namespace quillet::DesktopThumbnailCache {

namespace {

struct SizeClass {
    const char* folder;
    int pixels;
};

// Smallest first; a thumbnail goes into the first class it fits.
constexpr SizeClass sizeClasses[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
// Sharpest first; the 128-pixel class is smaller than the contact sheet's tiles.
constexpr const char* searchedFolders[] = {"x-large", "large"};

QString cacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base) + QStringLiteral("/thumbnails");
}

// The URI the way file managers of this desktop spell it (GLib's escaping), so names match.
QByteArray fileURI(const QString& absolutePath)
{
    gchar* uri = g_filename_to_uri(QFile::encodeName(absolutePath).constData(), nullptr, nullptr);
    if (!uri)
        return {};
    QByteArray result(uri);
    g_free(uri);
    return result;
}

QString thumbnailPath(const char* folder, const Source& source)
{
    const QByteArray md5 = QCryptographicHash::hash(source.uri, QCryptographicHash::Md5).toHex();
    return cacheFolder() + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + QString::fromLatin1(md5)
        + QStringLiteral(".png");
}

// The tags are read from the decoded thumbnail (a small PNG): Qt's reader cannot name keys
// holding "::" before decoding.
bool matches(const QImage& thumbnail, const Source& source)
{
    if (thumbnail.text(QStringLiteral("Thumb::URI")).toUtf8() != source.uri)
        return false;
    bool ok = false;
    // Some writers record fractions of a second; the file system's whole seconds are compared.
    const qint64 modified = qint64(thumbnail.text(QStringLiteral("Thumb::MTime")).toDouble(&ok));
    if (!ok || modified != source.modified)
        return false;
    const QString size = thumbnail.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || size.toLongLong() == source.size;
}

// Creates the folder readable by this user only when it is missing.
bool ensureFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(path).isDir();
    return false;
}

} // namespace

std::optional<Source> source(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile())
        return std::nullopt;
    Source result;
    result.path = info.absoluteFilePath();
    const QString cache = QFileInfo(cacheFolder()).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (!cache.isEmpty() && canonical.startsWith(cache + QLatin1Char('/')))
        return std::nullopt;
    result.uri = fileURI(result.path);
    if (result.uri.isEmpty())
        return std::nullopt;
    result.modified = info.lastModified().toSecsSinceEpoch();
    result.size = info.size();
    return result;
}

QImage find(const Source& source, QSize bounds)
{
    for (const char* folder : searchedFolders) {
        QImageReader reader(thumbnailPath(folder, source), "png");
        QImage thumbnail = reader.canRead() ? reader.read() : QImage();
        if (thumbnail.isNull() || !matches(thumbnail, source))
            continue;
        if (thumbnail.width() > bounds.width() || thumbnail.height() > bounds.height())
            thumbnail = thumbnail.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

void store(const Source& source, const QImage& thumbnail)
{
    if (thumbnail.isNull())
        return;
    const int longer = std::max(thumbnail.width(), thumbnail.height());
    const SizeClass* sizeClass = nullptr;
    for (const SizeClass& candidate : sizeClasses) {
        if (longer <= candidate.pixels) {
            sizeClass = &candidate;
            break;
        }
    }
    const QString root = cacheFolder();
    if (!sizeClass || !ensureFolder(QFileInfo(root).path()) || !ensureFolder(root)
        || !ensureFolder(root + QLatin1Char('/') + QLatin1String(sizeClass->folder))) {
        return;
    }

    QImage tagged = thumbnail.convertToFormat(thumbnail.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    tagged.setDevicePixelRatio(1);
    tagged.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
    tagged.setText(QStringLiteral("Thumb::MTime"), QString::number(source.modified));
    tagged.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
    tagged.setText(QStringLiteral("Software"), QStringLiteral("Quillet"));

    // Written beside its final name (created readable by this user only), then renamed over it.
    const QString destination = thumbnailPath(sizeClass->folder, source);
    QTemporaryFile temporary(destination + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return;
    QImageWriter writer(&temporary, "png");
    if (!writer.write(tagged) || !temporary.flush())
        return;
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(destination).constData())
        == 0) {
        temporary.setAutoRemove(false);
    }
}

} // namespace quillet::DesktopThumbnailCache
