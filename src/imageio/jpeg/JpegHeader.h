// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the markers of a JPEG file say before its coded data: enough to decide on, and make, a
// reduced first view without libvips (which the first view of a photo would otherwise wait for).
// Any thread; reads only the bytes given.

#include <QByteArray>
#include <QSize>
#include <optional>

namespace quillet::JpegHeader {

struct Header {
    QSize stored;                  // pixels as coded, before the orientation
    int components = 0;            // 1 grey, 3 colour, 4 CMYK
    bool hasColourProfile = false; // an ICC profile in APP2
    int orientation = 1;           // EXIF orientation 1–8 (1 without one, or with a value out of range)
    bool reachesScan = false;      // the bytes given go on to the first scan: no marker was left unread
};

// None when the bytes do not start with a JPEG's markers, or its frame header is missing,
// cut short or declares no size.
std::optional<Header> read(const QByteArray& jpeg);

} // namespace quillet::JpegHeader
