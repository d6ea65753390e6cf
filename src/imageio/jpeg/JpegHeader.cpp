// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegHeader.h"

#include <cstring>

namespace quillet::JpegHeader {

namespace {

// Walks a JPEG's marker segments from the start up to the first scan or end marker, gathering
// size, component count, orientation and colour profile presence without touching coded data. The
// walk hands each payload on as a bounded view, and the Exif one is parsed with offsets relative
// to that view. The view's readers do no checking themselves, so a range check has to come before
// each read. Input that stops between segments still gives a result if a frame was seen.
struct Bytes {
    const uchar* data;
    qsizetype size;

    // Subtracting from size keeps a huge offset from overflowing a sum; a count larger than size
    // makes the right side negative, so it fails too.
    bool has(qsizetype at, qsizetype count) const { return at >= 0 && count >= 0 && at <= size - count; }
    uint byteAt(qsizetype at) const { return data[at]; }
    uint big16(qsizetype at) const { return uint(data[at]) << 8 | data[at + 1]; }
};

// The orientation tag of IFD0 in an APP1 "Exif" payload; 1 when there is none.
int exifOrientation(const Bytes& segment)
{
    constexpr qsizetype tiff = 6; // after "Exif\0\0"
    if (!segment.has(tiff, 8))
        return 1;
    const bool little = segment.byteAt(tiff) == 'I' && segment.byteAt(tiff + 1) == 'I';
    if (!little && !(segment.byteAt(tiff) == 'M' && segment.byteAt(tiff + 1) == 'M'))
        return 1;
    const auto read16 = [&](qsizetype at) {
        return little ? uint(segment.byteAt(at)) | uint(segment.byteAt(at + 1)) << 8 : segment.big16(at);
    };
    const auto read32 = [&](qsizetype at) { return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2); };
    // The file counts this offset from the byte-order mark, not from the segment's start: a stored
    // 8 means position 14 here.
    const qsizetype directory = tiff + qsizetype(read32(tiff + 4));
    if (!segment.has(directory, 2))
        return 1;
    const uint entries = read16(directory);
    for (uint i = 0; i < entries; ++i) {
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        if (!segment.has(entry, 12))
            return 1;
        if (read16(entry) != 0x0112)
            continue;
        // A SHORT fills the first two bytes of the four-byte value field in either byte order, so
        // a 16-bit read suffices.
        const uint value = read16(entry + 8);
        // A SHORT, one of the eight orientations.
        return read16(entry + 2) == 3 && value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

bool isFrameMarker(uint marker)
{
    // SOF0–SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<Header> read(const QByteArray& jpeg)
{
    const Bytes bytes{reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size()};
    if (!bytes.has(0, 3) || bytes.byteAt(0) != 0xFF || bytes.byteAt(1) != 0xD8 || bytes.byteAt(2) != 0xFF)
        return std::nullopt;
    Header header;
    bool framed = false;
    bool oriented = false;
    qsizetype at = 2;
    // Markers up to the first scan, as a decoder reads them.
    while (bytes.has(at, 4)) {
        if (bytes.byteAt(at) != 0xFF)
            return std::nullopt;
        const uint marker = bytes.byteAt(at + 1);
        if (marker == 0xFF) { // fill byte
            // Moves one byte only, since the second FF may itself introduce the marker.
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) {
            header.reachesScan = marker == 0xDA;
            break;
        }
        const qsizetype length = bytes.big16(at + 2);
        if (length < 2 || !bytes.has(at + 2, length))
            return std::nullopt;
        const Bytes segment{bytes.data + at + 4, length - 2};
        if (isFrameMarker(marker)) {
            if (!segment.has(0, 6))
                return std::nullopt;
            // Height is stored before width, after the precision byte.
            header.stored = QSize(int(segment.big16(3)), int(segment.big16(1)));
            header.components = int(segment.byteAt(5));
            framed = true;
        } else if (marker == 0xE1 && !oriented && segment.has(0, 6) && std::memcmp(segment.data, "Exif\0\0", 6) == 0) {
            header.orientation = exifOrientation(segment);
            // Set even when no valid tag was found, so later Exif segments are ignored.
            oriented = true;
        } else if (marker == 0xE2 && segment.has(0, 12) && std::memcmp(segment.data, "ICC_PROFILE\0", 12) == 0) {
            header.hasColourProfile = true;
        }
        // The length includes its own two bytes but not the marker: from 2, a length of 16 leads
        // to 20.
        at += 2 + length;
    }
    if (!framed || header.stored.isEmpty())
        return std::nullopt;
    return header;
}

} // namespace quillet::JpegHeader
