// SPDX-License-Identifier: GPL-3.0-or-later
// An entry of the desktop's thumbnail cache, which anything running as the user may have
// written: read as the cache reads it, it never decodes a picture larger than its class and
// only a thumbnail tagged as made from the file is taken. The first byte chooses the class and
// whether the rest is the entry itself or the tags of a small PNG made here (so the tag readers
// are reached past the PNG's checksums).
#include "imageio/DesktopThumbnailCache.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillet;

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "DesktopThumbnailCacheFuzz: %s\n", what);
        std::abort();
    }
}

const DesktopThumbnailCache::Source& file()
{
    static const DesktopThumbnailCache::Source source{QStringLiteral("/photos/a.jpg"), "file:///photos/a.jpg",
                                                      1700000000, 5};
    return source;
}

// A small PNG tagged with the file's URI and the given modification time and size tags.
QByteArray taggedPng(const QByteArray& tags)
{
    const QList<QByteArray> fields = tags.split('\n');
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    image.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(file().uri));
    image.setText(QStringLiteral("Thumb::MTime"), QString::fromUtf8(fields.value(0)));
    if (fields.size() > 1)
        image.setText(QStringLiteral("Thumb::Size"), QString::fromUtf8(fields.value(1)));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return png;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int classPixels = data[0] & 1 ? 512 : 256;
    const QByteArray rest = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool made = data[0] & 2;
    const QImage thumbnail = DesktopThumbnailCache::readEntry(made ? taggedPng(rest) : rest, classPixels, file());
    if (thumbnail.isNull())
        return 0;
    require(thumbnail.width() <= classPixels && thumbnail.height() <= classPixels, "an entry larger than its class");
    require(thumbnail.text(QStringLiteral("Thumb::URI")).toUtf8() == file().uri, "another file's thumbnail");
    // Whole numbers of the file's, with a fraction of a second after the time at most.
    const auto digits = [](QStringView text) {
        return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    const auto wholeNumber = [&](const QString& text) {
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        return ok && digits(QStringView(text).mid(text.startsWith(u'-') ? 1 : 0)) ? std::optional<qint64>(value)
                                                                                  : std::nullopt;
    };
    const QStringList modified = thumbnail.text(QStringLiteral("Thumb::MTime")).split(u'.');
    require(modified.size() <= 2 && wholeNumber(modified[0]) == file().modified
                && (modified.size() == 1 || digits(modified[1])),
            "another modification time");
    const QString bytes = thumbnail.text(QStringLiteral("Thumb::Size"));
    require(bytes.isEmpty() || (!bytes.startsWith(u'-') && wholeNumber(bytes) == file().size), "another file size");
    return 0;
}
