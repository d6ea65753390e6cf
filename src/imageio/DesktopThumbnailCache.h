#pragma once
// The thumbnail cache the desktop shares ($XDG_CACHE_HOME/thumbnails, the freedesktop layout):
// file managers and other viewers leave thumbnails there, and ours go there for them. A PNG is
// named by the MD5 of the file's URI and valid while its Thumb::URI, Thumb::MTime and (when
// present) Thumb::Size tags match the file. A missing, broken or unwritable cache only means
// making thumbnails from the files. Any thread; no state of its own.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillet::DesktopThumbnailCache {

// A file as the cache knows it, taken before its thumbnail is made, so a file changed
// meanwhile leaves a thumbnail that no longer matches.
struct Source {
    QString path;
    QByteArray uri;
    qint64 modified = 0; // seconds since the epoch
    qint64 size = 0;
};

// None for files that are not local, cannot be read, or lie inside the cache itself.
std::optional<Source> source(const QUrl& url);

// A valid thumbnail of the file, the sharpest the cache has (its 512- and 256-pixel classes),
// shrunk to fit `bounds` when larger; null when there is none.
QImage find(const Source& source, QSize bounds);

// Shares a thumbnail made from the file, in the smallest class it fits, replacing the file
// atomically and readable by this user only. Failures are ignored.
void store(const Source& source, const QImage& thumbnail);

} // namespace quillet::DesktopThumbnailCache
