// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The chunk structure of a PNG file, checked before libvips decodes it: libvips 8.14 turns a
// libpng failure in the last rows into black rows and reports success, so a file cut short is
// refused here, and one whose checksums fail is decoded with libpng's own recovery (which
// ignores them) rather than made to fail part-way. Any thread.

#include <QByteArray>

namespace quillet::PngChunks {

enum class Integrity {
    intact,           // every chunk's CRC matches, through IEND
    checksumMismatch, // complete through IEND, but some chunk's CRC is wrong
    broken,           // not a PNG, or it ends before IEND
};

Integrity check(const QByteArray& path);

} // namespace quillet::PngChunks
