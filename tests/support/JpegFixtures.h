// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEGs coded by libjpeg with every layout its encoder offers (sampling, restart intervals,
// progressive and arithmetic coding).

#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>
#include <array>
#include <cstdint>
#include <vector>

namespace quillet::fixtures {

struct JpegLayout {
    int width = 64;
    int height = 48;
    int components = 3;  // 1 (grey) or 3 (YCbCr)
    int lumaH = 2;       // the first component's sampling factors; the others are 1 × 1
    int lumaV = 2;
    int restartInterval = 0; // in MCUs
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    bool rgb = false; // three components coded as R′G′B′, which an Adobe segment says
};

// A photograph-like image (gradients under noise) coded as `layout` says.
QByteArray jpegOf(const JpegLayout& layout);

// Damage made to measure: `segment` (a whole marker segment) put just before the first scan's
// header, where it overrides the tables defined before it.
QByteArray withSegmentBeforeScan(const QByteArray& jpeg, const QByteArray& segment);
// A DHT segment defining one table: class 0 (DC) or 1 (AC), the codes of each length 1…16 and
// the symbols.
QByteArray huffmanSegment(int tableClass, int id, const std::array<std::uint8_t, 16>& counts, const QByteArray& symbols);
// The frame header's size replaced by the one given; the coded data stays as it was.
QByteArray withDeclaredSize(const QByteArray& jpeg, int width, int height);
// The offset of the first scan's header (its FF DA), or -1.
qsizetype scanHeaderOffset(const QByteArray& jpeg);

// The offset of the first scan's coded data, or -1.
qsizetype codedDataOffset(const QByteArray& jpeg);

// The warnings libjpeg gives reading the quantised blocks of `jpeg`, with `firstWarning` its code
// of the first one; -1 when it refuses the file.
int libjpegWarnings(const QByteArray& jpeg, int* firstWarning = nullptr);

// TurboJPEG's own decode (its defaults: the accurate transform, smoothed chroma), reduced by
// 1/`reduction`; null when it fails.
QImage turboDecode(const QByteArray& jpeg, int reduction = 1);

// Opaque throughout, and per channel within `largest` levels everywhere and below `meanBelow` on
// average.
::testing::AssertionResult closeOpaque(const QImage& ours, const QImage& reference, int largest, double meanBelow);

} // namespace quillet::fixtures
