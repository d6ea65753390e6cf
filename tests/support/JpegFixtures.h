#pragma once
// JPEGs coded by libjpeg with every layout its encoder offers (sampling, restart intervals,
// progressive and arithmetic coding).

#include <QByteArray>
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
};

// A photograph-like image (gradients under noise) coded as `layout` says.
QByteArray jpegOf(const JpegLayout& layout);

} // namespace quillet::fixtures
