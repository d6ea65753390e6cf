// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegLosslessTurn.h"

#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegEntropyEncoder.h"
#include "platform/BackgroundWork.h"

#include <memory>
#include <vector>

namespace quillet::JpegLosslessTurn {

namespace {

// The APPn and COM segments before the first scan, as they stand (EXIF, XMP, ICC profile, JFIF
// and Adobe headers, comments): everything of the file but its tables, frame and coded data.
// None when the markers do not lead to a scan.
std::optional<std::vector<QByteArrayView>> metadataSegments(const QByteArray& jpeg)
{
    const auto* data = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    std::vector<QByteArrayView> segments;
    qsizetype at = 2;
    for (;;) {
        if (at >= size || data[at] != 0xFF)
            return std::nullopt;
        while (at < size && data[at] == 0xFF) // fill bytes
            ++at;
        if (at + 3 > size)
            return std::nullopt;
        const uchar marker = data[at++];
        if (marker == 0xDA)
            return segments;
        // Before the first scan every marker but these carries a length.
        if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            return std::nullopt;
        const qsizetype length = qsizetype(data[at]) << 8 | data[at + 1];
        if (length < 2 || at + length > size)
            return std::nullopt;
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE)
            segments.emplace_back(data + at - 2, length + 2);
        at += length;
    }
}

// Baseline files are read on every core; libjpeg, on one, reads what that decoder leaves to it
// (progressive, arithmetic-coded, several scans) and refuses damage the same way.
std::optional<JpegCoefficients> blocksOf(const QByteArray& jpeg, std::int64_t maximumPixels)
{
    if (std::optional<JpegCoefficients> blocks = JpegEntropyDecoder::decode(
            {reinterpret_cast<const uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())}, maximumPixels))
        return blocks;
    return JpegCodedData::coefficients(jpeg, maximumPixels);
}

} // namespace

std::optional<QByteArray> turned(const QByteArray& jpeg, ImageOrientation orientation, std::int64_t maximumPixels,
                                 const MetadataUpright& uprightMetadata)
{
    const std::optional<std::vector<QByteArrayView>> original = metadataSegments(jpeg);
    if (!original)
        return std::nullopt;
    std::optional<JpegCoefficients> blocks = blocksOf(jpeg, maximumPixels);
    if (!blocks)
        return std::nullopt;
    // The metadata is made upright on a file of its markers and an empty scan: the metadata
    // library would otherwise copy the whole coded image through twice.
    QByteArray markers("\xFF\xD8", 2);
    for (const QByteArrayView segment : *original)
        markers.append(segment);
    markers.append("\xFF\xDA\x00\x02\xFF\xD9", 6);
    const QSize size = orientation.clockwiseTurns % 2 ? QSize(blocks->height, blocks->width)
                                                      : QSize(blocks->width, blocks->height);
    const std::optional<QByteArray> upright = uprightMetadata(markers, size);
    if (!upright)
        return std::nullopt;
    const std::optional<std::vector<QByteArrayView>> segments = metadataSegments(*upright);
    if (!segments)
        return std::nullopt;
    std::optional<QByteArray> coded = JpegEntropyEncoder::encode(*blocks, *segments, orientation);
    // Giving back the blocks' memory (over a hundred megabytes for a large photo) takes a good part
    // of the time the file takes to write, so a pool thread does it meanwhile.
    BackgroundWork::start(
        [released = std::make_shared<JpegCoefficients>(std::move(*blocks))]() mutable { released.reset(); });
    return coded;
}

} // namespace quillet::JpegLosslessTurn
