// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thumbnail cache the desktop shares ($XDG_CACHE_HOME/thumbnails, the freedesktop layout):
// file managers and other viewers leave thumbnails there, and ours go there for them. A PNG is
// named by the MD5 of the file's URI and valid while its Thumb::URI, Thumb::MTime and (when
// present) Thumb::Size tags match the file. A missing, broken or unwritable cache only means
// making thumbnails from the files. The cache is shared with whatever else runs as this user
// and its folders may have been made by anyone: folders are used only when they are real
// folders of this user (tightened to this user alone), entries only when they are regular files
// of this user, and nothing is read or written through a symbolic link. Any thread; no state of
// its own.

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

// The pixels (of the longer side) of the smallest class whose thumbnails fill `bounds`: 128,
// 256, 512 or 1024; 0 when `bounds` outgrow them all.
int classPixels(QSize bounds);

// A valid thumbnail of the file from a class at least as large as `bounds` need (the smallest
// such class that has one), shrunk to fit `bounds` when larger; null when there is none.
QImage find(const Source& source, QSize bounds);

// The thumbnail in an entry's bytes, when they are a PNG no wider or taller than its class
// (`classPixels`: 512 for x-large, 256 for large), which the header says before anything is
// decoded, tagged as made from the file; null otherwise.
QImage readEntry(const QByteArray& bytes, int classPixels, const Source& source);

// Shares a thumbnail made for the class of `madeFor` pixels (that large, or smaller when the file
// is), in that class and every smaller one, each entry shrunk to its class (never enlarged),
// without an alpha channel when opaque, replacing the file atomically and readable by this user
// only. The smaller classes are the ones file managers ask for most. Failures are ignored.
void store(const Source& source, const QImage& thumbnail, int madeFor);

} // namespace quillet::DesktopThumbnailCache
