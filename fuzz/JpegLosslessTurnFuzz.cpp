// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless turn: the first byte chooses one of the eight orientations, the rest is the file.
// Whenever the turn writes a file, libjpeg reads it without any warning, and its frame and blocks
// are the source's as libjpeg reads them, turned: blocks moved and their coefficients transposed
// and negated as the orientation moves the pixels, sampling factors and quantisation tables
// transposed with them.

#include "CodecFuzzSupport.h"
#include "LibjpegTrap.h"
#include "imageio/jpeg/ImageOrientation.h"
#include "imageio/jpeg/JpegCoefficients.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegLosslessTurn.h"

#include <QByteArray>
#include <QThreadPool>
#include <QSize>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quillet;
using fuzz::check;

namespace {

constexpr std::int64_t maximumPixels = 1 << 20;

struct Component {
    int id, h, v, quantTable;
    int width, height; // blocks in libjpeg's arrays
    std::vector<std::array<int16_t, 64>> blocks;
};

struct Frame {
    int width = 0;
    int height = 0;
    std::array<std::array<uint16_t, 64>, 4> quantTables{};
    std::vector<Component> components;
};

// libjpeg's reading of a file, none when it fails or warns about it.
std::optional<Frame> readByLibjpeg(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    fuzz::LibjpegTrap trap{};
    trap.watch(info);
    std::optional<Frame> frame;
    jpeg_create_decompress(&info);
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
        if (trap.dataWarnings == 0) {
            frame.emplace();
            frame->width = int(info.image_width);
            frame->height = int(info.image_height);
            for (int t = 0; t < 4; ++t)
                if (const JQUANT_TBL* table = info.quant_tbl_ptrs[t])
                    for (int i = 0; i < 64; ++i)
                        frame->quantTables[std::size_t(t)][std::size_t(i)] = table->quantval[i];
            for (int c = 0; c < info.num_components; ++c) {
                const jpeg_component_info& from = info.comp_info[c];
                // The blocks of whole MCUs, as a frame of several components codes them (libjpeg's
                // arrays, rounded up to whole sampling factors); a lone component's MCU is a block.
                const auto round = [&](JDIMENSION blocks, int factor) {
                    return info.num_components == 1 ? int(blocks)
                                                    : int((blocks + JDIMENSION(factor) - 1) / JDIMENSION(factor)) * factor;
                };
                Component component{from.component_id, from.h_samp_factor, from.v_samp_factor, from.quant_tbl_no,
                                    round(from.width_in_blocks, from.h_samp_factor),
                                    round(from.height_in_blocks, from.v_samp_factor), {}};
                component.blocks.resize(std::size_t(component.width) * std::size_t(component.height));
                for (int row = 0; row < component.height; ++row) {
                    JBLOCKARRAY blocks = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c],
                                                                         JDIMENSION(row), 1, FALSE);
                    for (int column = 0; column < component.width; ++column)
                        for (int k = 0; k < 64; ++k)
                            component.blocks[std::size_t(row) * std::size_t(component.width) + std::size_t(column)]
                                            [std::size_t(k)] = blocks[0][column][k];
                }
                frame->components.push_back(std::move(component));
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return frame;
}

// Where the orientation takes pixels, found by following two of them: whether x and y swap, and
// whether the result's columns or rows run backwards.
struct Movement {
    bool transposes = false;
    bool reversesColumns = false;
    bool reversesRows = false;
};

Movement movementOf(ImageOrientation orientation)
{
    // A 2 × 3 image: pixel (x, y) turned a quarter clockwise lands at (height - 1 - y, x).
    struct Point {
        int x, y;
    };
    int width = 2;
    int height = 3;
    Point origin{0, 0};
    Point right{1, 0};
    for (int turn = 0; turn < orientation.clockwiseTurns; ++turn) {
        for (Point* p : {&origin, &right})
            *p = {height - 1 - p->y, p->x};
        std::swap(width, height);
    }
    if (orientation.mirrored)
        for (Point* p : {&origin, &right})
            p->x = width - 1 - p->x;
    Movement movement;
    movement.transposes = right.y != origin.y;
    // Stored (0, 0) lands in a corner; the far column or row means that axis runs backwards.
    movement.reversesColumns = origin.x != 0;
    movement.reversesRows = origin.y != 0;
    return movement;
}

// The source turned as `movement` says: each block moved, transposed, and with its odd
// frequencies negated along each axis that runs backwards.
Frame turnedFrame(const Frame& source, const Movement& movement)
{
    Frame turned = source;
    if (movement.transposes)
        std::swap(turned.width, turned.height);
    for (auto& table : turned.quantTables)
        if (movement.transposes)
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < r; ++c)
                    std::swap(table[std::size_t(r * 8 + c)], table[std::size_t(c * 8 + r)]);
    for (std::size_t i = 0; i < source.components.size(); ++i) {
        const Component& from = source.components[i];
        Component& to = turned.components[i];
        if (movement.transposes) {
            std::swap(to.h, to.v);
            std::swap(to.width, to.height);
        }
        for (int y = 0; y < from.height; ++y) {
            for (int x = 0; x < from.width; ++x) {
                int tx = movement.transposes ? y : x;
                int ty = movement.transposes ? x : y;
                if (movement.reversesColumns)
                    tx = to.width - 1 - tx;
                if (movement.reversesRows)
                    ty = to.height - 1 - ty;
                const auto& block = from.blocks[std::size_t(y) * std::size_t(from.width) + std::size_t(x)];
                auto& out = to.blocks[std::size_t(ty) * std::size_t(to.width) + std::size_t(tx)];
                for (int v = 0; v < 8; ++v) {
                    for (int u = 0; u < 8; ++u) {
                        const int stored = movement.transposes ? u * 8 + v : v * 8 + u;
                        const bool negated = (movement.reversesColumns && u % 2) != (movement.reversesRows && v % 2);
                        out[std::size_t(v * 8 + u)] = int16_t(negated ? -block[std::size_t(stored)] : block[std::size_t(stored)]);
                    }
                }
            }
        }
    }
    return turned;
}

bool same(const Frame& a, const Frame& b)
{
    if (a.width != b.width || a.height != b.height || a.components.size() != b.components.size())
        return false;
    for (std::size_t i = 0; i < a.components.size(); ++i) {
        const Component& x = a.components[i];
        const Component& y = b.components[i];
        if (x.id != y.id || x.h != y.h || x.v != y.v || x.width != y.width || x.height != y.height
            || a.quantTables[std::size_t(x.quantTable)] != b.quantTables[std::size_t(y.quantTable)] || x.blocks != y.blocks)
            return false;
    }
    return true;
}

// FF FF 00 in the coded data: fill bytes, then a stuffed FF, as the project's decoder reads it;
// libjpeg-turbo 2.1.5 takes the second FF for the start of a marker and decodes that block with
// stray coefficients. The turn keeps the project's reading, so for such a file the source's
// blocks are the project's, where its decoder reads the file.
bool hasFillBeforeStuffing(const QByteArray& jpeg)
{
    for (qsizetype at = jpeg.indexOf("\xFF\xFF"); at >= 0; at = jpeg.indexOf("\xFF\xFF", at + 1)) {
        qsizetype end = at + 1;
        while (end < jpeg.size() && uchar(jpeg[end]) == 0xFF)
            ++end;
        if (end < jpeg.size() && jpeg[end] == 0)
            return true;
    }
    return false;
}

std::optional<Frame> projectsReading(const QByteArray& jpeg)
{
    const std::optional<JpegCoefficients> blocks = JpegEntropyDecoder::decode(
        {reinterpret_cast<const uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())}, maximumPixels);
    if (!blocks)
        return std::nullopt;
    Frame frame;
    frame.width = blocks->width;
    frame.height = blocks->height;
    frame.quantTables = blocks->quantTables;
    for (const JpegComponentBlocks& from : blocks->components) {
        Component component{from.id, from.horizontalSampling, from.verticalSampling, from.quantTable,
                            from.widthInBlocks, from.heightInBlocks, {}};
        component.blocks.resize(std::size_t(from.widthInBlocks) * std::size_t(from.heightInBlocks));
        for (std::size_t b = 0; b < component.blocks.size(); ++b)
            std::copy(from.coefficients.begin() + std::ptrdiff_t(b * 64), from.coefficients.begin() + std::ptrdiff_t(b * 64 + 64),
                      component.blocks[b].begin());
        frame.components.push_back(std::move(component));
    }
    return frame;
}


} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > (1 << 20))
        return 0;
    const ImageOrientation orientation{data[0] & 3, (data[0] & 4) != 0};
    const QByteArray jpeg(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const std::optional<QByteArray> written = JpegLosslessTurn::turned(
        jpeg, orientation, maximumPixels, [](const QByteArray& markers, QSize) { return std::optional<QByteArray>(markers); });
    if (!written)
        return 0;
    const std::optional<Frame> read = readByLibjpeg(*written);
    check(read.has_value());
    std::optional<Frame> source = hasFillBeforeStuffing(jpeg) ? projectsReading(jpeg) : std::nullopt;
    if (!source)
        source = readByLibjpeg(jpeg);
    check(source.has_value());
    check(same(*read, turnedFrame(*source, movementOf(orientation))));
    return 0;
}
