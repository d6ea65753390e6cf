// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/codecs/ExifMetadata.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <mutex>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace quillet::ExifMetadata {

namespace {

// Descriptive tags of the first directory; the others describe the encoded strips themselves.
const QSet<QString>& copiedImageTags()
{
    static const QSet<QString> tags{
        QStringLiteral("Exif.Image.Make"),        QStringLiteral("Exif.Image.Model"),
        QStringLiteral("Exif.Image.Software"),    QStringLiteral("Exif.Image.DateTime"),
        QStringLiteral("Exif.Image.Artist"),      QStringLiteral("Exif.Image.Copyright"),
        QStringLiteral("Exif.Image.ImageDescription"), QStringLiteral("Exif.Image.HostComputer"),
        QStringLiteral("Exif.Image.DateTimeOriginal")};
    return tags;
}

// A tag is copied only when it matches a listed group or name. Orientation, strip offsets and
// everything under Exif.Thumbnail match nothing here, so they stay with the source.
bool isCopied(const QString& key)
{
    if (key == QLatin1String("Exif.Photo.MakerNote"))
        return false; // its offsets point into the old file
    return key.startsWith(QLatin1String("Exif.Photo.")) || key.startsWith(QLatin1String("Exif.GPSInfo."))
        || key.startsWith(QLatin1String("Exif.Iop.")) || copiedImageTags().contains(key);
}

// The literal's size counts both zero bytes, so the header is 6 bytes long and startsWith()
// compares all of them.
const QByteArray exifHeader = QByteArrayLiteral("Exif\0\0");

// The blob is tried first; the file is opened only when the blob is empty, cannot be decoded or
// yields no tags. When both fail the result is empty, which the caller treats as a source without
// EXIF.
Exiv2::ExifData sourceExif(const QByteArray& exifBlob, const QString& sourcePath)
{
    Exiv2::ExifData exif;
    QByteArray block = exifBlob;
    if (block.startsWith(exifHeader))
        block.remove(0, exifHeader.size());
    if (!block.isEmpty()) {
        try {
            Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()),
                                      uint32_t(block.size()));
            if (!exif.empty())
                return exif;
        } catch (const std::exception&) {
            // A decode that throws may have added some tags already; without this they would be
            // returned when there is no path to fall back on.
            exif.clear();
        }
    }
    if (sourcePath.isEmpty())
        return exif;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(QFile::encodeName(sourcePath).toStdString());
        image->readMetadata();
        exif = image->exifData();
    } catch (const std::exception&) {
        exif.clear();
    }
    return exif;
}

// The file as exiv2 wrote it back into its memory image.
std::optional<QByteArray> writtenBytes(Exiv2::Image& image)
{
    Exiv2::BasicIo& io = image.io();
    // A nonzero result means the memory image could not be opened.
    if (io.open() != 0)
        return std::nullopt;
    // Reading has to begin at the first byte, since io.size() bytes are asked for.
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buffer = io.read(long(io.size()));
    io.close();
    if (buffer.size_ <= 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(buffer.pData_), buffer.size_);
}

// The embedded preview and every tag of its directory: it shows the old pixels.
void eraseThumbnail(Exiv2::ExifData& exif)
{
    Exiv2::ExifThumb(exif).erase();
    // Erasing gives the iterator of the next datum, so the loop advances by itself only when it
    // keeps one.
    for (auto datum = exif.begin(); datum != exif.end();) {
        if (datum->groupName() == "Thumbnail")
            datum = exif.erase(datum);
        else
            ++datum;
    }
}

} // namespace

// Callers arriving while another thread is still inside the lambda wait for it to finish, so none
// goes on with exiv2 half set up.
void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        // Lets exiv2 open HEIF and similar containers, which sourceExif may be given by path.
        Exiv2::enableBMFF(true);
    });
}

std::optional<QByteArray> embedInTiff(const QByteArray& tiff, const QByteArray& exifBlob, const QString& sourcePath,
                                QSize size)
{
    // Has to come before sourceExif, which already decodes blobs and opens files with exiv2.
    initialize();
    const Exiv2::ExifData source = sourceExif(exifBlob, sourcePath);
    bool any = false;
    for (const Exiv2::Exifdatum& datum : source)
        any = any || isCopied(QString::fromStdString(datum.key()));
    // Also taken when the source has EXIF but nothing worth copying, such as Orientation alone:
    // the bytes then go back without a rewrite.
    if (!any)
        return tiff;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(tiff.constData()),
                                                                long(tiff.size()));
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        for (const Exiv2::Exifdatum& datum : source) {
            // Indexing adds the tag or finds the one the TIFF already has, so a source value
            // replaces the encoder's, while tags the source lacks stay.
            if (isCopied(QString::fromStdString(datum.key())))
                exif[datum.key()].setValue(&datum.value());
        }
        // These follow the copy loop because it brings in the source's own dimensions: a 4000 by
        // 3000 photo saved upright as 3000 by 4000 would otherwise still claim a width of 4000.
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
        exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
        // Changed only where the tag is present, never added; 1 is EXIF's value for sRGB.
        if (exif.findKey(Exiv2::ExifKey("Exif.Photo.ColorSpace")) != exif.end())
            exif["Exif.Photo.ColorSpace"] = uint16_t(1);
        image->writeMetadata();

        return writtenBytes(*image);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Works on the packet's text instead of parsing it, so everything but the matched values keeps its
// form. A property the packet does not record is not added.
QByteArray uprightXmp(const QByteArray& xmp, QSize size)
{
    QString text = QString::fromUtf8(xmp);
    const auto replace = [&text](const QString& property, int value) {
        const QString number = QString::number(value);
        // The attribute form. The back-reference wants the closing quote to match the opening one;
        // tiff:Orientation='6' becomes tiff:Orientation="1", in double quotes whichever were used
        // before.
        text.replace(QRegularExpression(property + QStringLiteral(R"(=(["'])\d+\1)")),
                     property + QStringLiteral("=\"") + number + QStringLiteral("\""));
        // The element form, where white space around the digits is accepted and dropped.
        text.replace(QRegularExpression(QStringLiteral("<") + property + QStringLiteral(R"(>\s*\d+\s*</)") + property
                                        + QStringLiteral(">")),
                     QStringLiteral("<") + property + QStringLiteral(">") + number + QStringLiteral("</") + property
                         + QStringLiteral(">"));
    };
    replace(QStringLiteral("tiff:Orientation"), 1);
    replace(QStringLiteral("exif:PixelXDimension"), size.width());
    replace(QStringLiteral("exif:PixelYDimension"), size.height());
    return text.toUtf8();
}

std::optional<QByteArray> uprightJpeg(const QByteArray& jpeg, QSize size)
{
    initialize();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()),
                                                                long(jpeg.size()));
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        const std::string xmp = image->xmpPacket();
        if (exif.empty() && xmp.empty())
            return jpeg;
        if (!exif.empty()) {
            eraseThumbnail(exif);
            exif["Exif.Image.Orientation"] = uint16_t(1);
            // Dimensions are brought up to date only where the file records a width; the height is
            // then written with it. Orientation above is set whether or not it was there.
            if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
                exif["Exif.Photo.PixelXDimension"] = uint32_t(size.width());
                exif["Exif.Photo.PixelYDimension"] = uint32_t(size.height());
            }
        }
        if (!xmp.empty()) {
            // The packet is written back as it was read, apart from these values.
            image->writeXmpFromPacket(true);
            image->setXmpPacket(uprightXmp(QByteArray::fromStdString(xmp), size).toStdString());
        }
        image->writeMetadata();

        return writtenBytes(*image);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QByteArray withoutThumbnail(const QByteArray& exifBlob)
{
    initialize();
    // Remembered so that the result has the same form as the input: the parser wants the block
    // without its header, and the caller gets it back with one only if it came with one.
    const bool headed = exifBlob.startsWith(exifHeader);
    const QByteArray block = headed ? exifBlob.mid(exifHeader.size()) : exifBlob;
    try {
        Exiv2::ExifData exif;
        // The byte order found in the block is handed to encode() below, so a big-endian block
        // stays big-endian.
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(
            exif, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
        eraseThumbnail(exif);
        Exiv2::Blob encoded;
        Exiv2::ExifParser::encode(encoded, order, exif);
        if (encoded.empty())
            return exifBlob;
        const QByteArray bytes(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size()));
        return headed ? exifHeader + bytes : bytes;
    } catch (const std::exception&) {
        return exifBlob;
    }
}

} // namespace quillet::ExifMetadata

#pragma GCC diagnostic pop
