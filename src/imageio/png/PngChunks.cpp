// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/png/PngChunks.h"

#include <QFile>
#include <cstring>
#include <zlib.h>

namespace quillet::PngChunks {

// Maps the file and walks its chunks, each length giving the next chunk's offset. A wrong CRC is
// only remembered, so a file that is also cut short still comes out as broken.
Integrity check(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return Integrity::broken;
    const qint64 size = file.size();
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data || size < 8 || std::memcmp(data, signature, 8) != 0)
        return Integrity::broken;
    const auto bigEndian = [data](qint64 at) {
        return quint32(data[at]) << 24 | quint32(data[at + 1]) << 16 | quint32(data[at + 2]) << 8 | data[at + 3];
    };
    bool mismatch = false;
    // The smallest chunk takes 12 bytes: length, type and CRC, four each.
    for (qint64 pos = 8; pos + 12 <= size;) {
        const qint64 length = bigEndian(pos);
        // Checked before the CRC is computed, which would otherwise read past the mapping; the
        // 64-bit sum cannot overflow.
        if (length > 0x7FFFFFFF || pos + 12 + length > size)
            return Integrity::broken;
        // The CRC covers the type and the data.
        const uLong crc = crc32_z(crc32(0, nullptr, 0), data + pos + 4, size_t(4 + length));
        mismatch = mismatch || crc != bigEndian(pos + 8 + length);
        // Bytes after IEND are not examined.
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0)
            return mismatch ? Integrity::checksumMismatch : Integrity::intact;
        // A 13-byte IHDR at 8 puts the next chunk at 33.
        pos += 12 + length;
    }
    return Integrity::broken;
}

} // namespace quillet::PngChunks
