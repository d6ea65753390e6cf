// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/DesktopThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillet::DesktopThumbnailCache {

namespace {

struct SizeClass {
    const char* folder;
    int pixels;
};

// Smallest first.
constexpr SizeClass sizeClasses[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};

// Twice what the class's pixels take at 16 bits a channel, uncompressed, with room for tags.
qint64 largestEntry(int classPixels)
{
    return 2 * 8 * qint64(classPixels) * classPixels + 64 * 1024;
}

// The folder that holds the cache's folder; the user's own choice, followed wherever it leads.
QString cacheBase()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base);
}

QString cacheFolder()
{
    return cacheBase() + QStringLiteral("/thumbnails");
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// A folder of the cache, made when missing and `creating`: used only when it is a real folder
// (not a link) of this user, and then readable by this user alone, as the thumbnail standard
// has it, whoever made it otherwise.
Descriptor cacheSubfolder(const Descriptor& parent, const char* name, bool creating)
{
    if (!parent)
        return Descriptor();
    if (creating && ::mkdirat(parent.get(), name, 0700) != 0 && errno != EEXIST)
        return Descriptor();
    Descriptor folder(::openat(parent.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return Descriptor();
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0)
        return Descriptor();
    return folder;
}

// The cache's folder, through the folder holding it (made when missing and `creating`).
Descriptor openCache(bool creating)
{
    const QByteArray base = QFile::encodeName(cacheBase());
    if (creating && ::mkdir(base.constData(), 0700) != 0 && errno != EEXIST)
        return Descriptor();
    const Descriptor parent(::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return cacheSubfolder(parent, "thumbnails", creating);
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

QByteArray entryName(const Source& source)
{
    return QCryptographicHash::hash(source.uri, QCryptographicHash::Md5).toHex() + ".png";
}

// An entry's bytes when it is a regular file of this user of a size its class could take.
// Opened without waiting (a FIFO in its place would block) and without following a link.
QByteArray readEntryFile(const Descriptor& folder, const QByteArray& name, int classPixels)
{
    const Descriptor file(::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()
        || info.st_size > largestEntry(classPixels)) {
        return {};
    }
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return quint32(uchar(bytes[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The width and height a PNG's header gives; none when the bytes do not start as a PNG does.
std::optional<QSize> pngHeaderSize(const QByteArray& bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The signature, then the header chunk: its length (13), its type, width and height.
    if (bytes.size() < 8 + 8 + 13 + 4 || !bytes.startsWith(signature) || bigEndian32(bytes, 8) != 13
        || bytes.mid(12, 4) != "IHDR") {
        return std::nullopt;
    }
    const quint32 width = bigEndian32(bytes, 16);
    const quint32 height = bigEndian32(bytes, 20);
    if (width > quint32(std::numeric_limits<int>::max()) || height > quint32(std::numeric_limits<int>::max()))
        return std::nullopt;
    return QSize(int(width), int(height));
}

// Whether the bytes after a PNG's signature are whole chunks up to the image end, none claiming
// more bytes than the entry holds: libpng sets aside what a chunk claims before reading it.
bool pngChunksFit(const QByteArray& bytes)
{
    constexpr qsizetype framing = 12; // length, type and checksum
    qsizetype at = 8;
    while (bytes.size() - at >= framing) {
        const quint32 length = bigEndian32(bytes, at);
        if (length > quint64(bytes.size() - at - framing))
            return false;
        const bool end = bytes.mid(at + 4, 4) == "IEND";
        at += framing + qsizetype(length);
        if (end)
            return true;
    }
    return false;
}

// A decimal integer within range: ASCII digits with a '-' before them when `signedness`, and
// when `fraction`, a '.' and digits after them that whole numbers ignore. Nothing else (no
// spaces, '+', exponents or other bases).
std::optional<qint64> wholeNumber(QStringView text, bool signedness, bool fraction)
{
    const auto allDigits = [](QStringView digits) {
        return !digits.isEmpty()
            && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (const qsizetype dot = text.indexOf(u'.'); dot >= 0) {
        if (!fraction || !allDigits(text.mid(dot + 1)))
            return std::nullopt;
        text = text.left(dot);
    }
    const bool negative = signedness && text.startsWith(u'-');
    if (negative)
        text = text.mid(1);
    if (!allDigits(text))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The tags are read from the decoded thumbnail (a small PNG): Qt's reader cannot name keys
// holding "::" before decoding.
bool matches(const QImage& thumbnail, const Source& source)
{
    if (thumbnail.text(QStringLiteral("Thumb::URI")).toUtf8() != source.uri)
        return false;
    // Some writers record fractions of a second; the file system's whole seconds are compared.
    const std::optional<qint64> modified = wholeNumber(thumbnail.text(QStringLiteral("Thumb::MTime")), true, true);
    if (!modified || *modified != source.modified)
        return false;
    const QString size = thumbnail.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || wholeNumber(size, false, false) == source.size;
}

// Whether every pixel is opaque: an opaque picture is shared without an alpha channel.
bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        if (!std::all_of(line, line + straight.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// From the name alone, so a thumbnail found in the cache never costs a read of the file.
QString mimeTypeOf(const Source& source)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(source.path, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

// Written under a fresh name beside its final one (made here, so never through a link, and
// readable by this user only), then renamed over it: a link in its place is replaced, not
// followed.
void writeEntry(const Descriptor& folder, const QByteArray& destination, const QImage& entry)
{
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "png").write(entry))
            return;
    }
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        temporary = destination + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        file = Descriptor(::openat(folder.get(), temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST)
            return;
    }
    if (!file)
        return;
    qsizetype written = 0;
    while (written < encoded.size()) {
        const ssize_t put = ::write(file.get(), encoded.constData() + written, size_t(encoded.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += put;
    }
    if (written != encoded.size() || ::renameat(folder.get(), temporary.constData(), folder.get(), destination.constData()) != 0)
        ::unlinkat(folder.get(), temporary.constData(), 0);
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

QImage readEntry(const QByteArray& bytes, int classPixels, const Source& source)
{
    const std::optional<QSize> size = pngHeaderSize(bytes);
    if (!size || size->isEmpty() || size->width() > classPixels || size->height() > classPixels
        || !pngChunksFit(bytes)) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage thumbnail = reader.read();
    if (thumbnail.size() != *size || !matches(thumbnail, source))
        return {};
    return thumbnail;
}

int classPixels(QSize bounds)
{
    const int longer = std::max(bounds.width(), bounds.height());
    for (const SizeClass& sizeClass : sizeClasses) {
        if (longer <= sizeClass.pixels)
            return sizeClass.pixels;
    }
    return 0;
}

QImage find(const Source& source, QSize bounds)
{
    const int needed = classPixels(bounds);
    if (needed == 0)
        return {};
    const Descriptor cache = openCache(false);
    if (!cache)
        return {};
    const QByteArray name = entryName(source);
    // The smallest class that is sharp enough decodes fastest; larger ones are shrunk.
    for (const SizeClass& sizeClass : sizeClasses) {
        if (sizeClass.pixels < needed)
            continue;
        const Descriptor folder = cacheSubfolder(cache, sizeClass.folder, false);
        if (!folder)
            continue;
        QImage thumbnail = readEntry(readEntryFile(folder, name, sizeClass.pixels), sizeClass.pixels, source);
        if (thumbnail.isNull())
            continue;
        if (thumbnail.width() > bounds.width() || thumbnail.height() > bounds.height())
            thumbnail = thumbnail.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

void store(const Source& source, const QImage& thumbnail, int madeFor)
{
    if (thumbnail.isNull())
        return;
    const Descriptor cache = openCache(true);
    if (!cache)
        return;
    // Converted once; each class gets these pixels, shrunk where they do not fit it.
    QImage pixels = thumbnail.convertToFormat(isOpaque(thumbnail) ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(1);
    const QString mimeType = mimeTypeOf(source);
    for (const SizeClass& sizeClass : sizeClasses) {
        if (sizeClass.pixels > madeFor)
            break;
        const Descriptor folder = cacheSubfolder(cache, sizeClass.folder, true);
        if (!folder)
            continue;
        QImage entry = pixels.width() > sizeClass.pixels || pixels.height() > sizeClass.pixels
            ? pixels.scaled(sizeClass.pixels, sizeClass.pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : pixels;
        entry.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(source.uri));
        entry.setText(QStringLiteral("Thumb::MTime"), QString::number(source.modified));
        entry.setText(QStringLiteral("Thumb::Size"), QString::number(source.size));
        if (!mimeType.isEmpty())
            entry.setText(QStringLiteral("Thumb::Mimetype"), mimeType);
        entry.setText(QStringLiteral("Software"), QStringLiteral("Quillet"));
        writeEntry(folder, entryName(source), entry);
    }
}

} // namespace quillet::DesktopThumbnailCache
