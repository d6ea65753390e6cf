// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegReducedDecoder.h"

#include "imageio/jpeg/JpegColour.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "platform/LargeBitmap.h"
#include "imageio/jpeg/UprightPlacement.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace quillet::JpegReducedDecoder {

namespace {

// Reduction by 8/n is taken as the mean of each (8/n) × (8/n) square of the block, which is
// linear in the coefficients: with the 8-point basis c(x, u) = C(u)/2 · cos((2x + 1)uπ/16),
// C(0) = 1/√2, the mean of the pixels x in square j is Σ_u F(u) · mean_x c(x, u). Keeping only
// the low n × n frequencies instead would be a cruder filter that flattens ramps inside a block
// and differs visibly from the decoders users compare against.
using Basis = std::array<std::array<float, 8>, 8>; // [output sample][frequency]

const Basis& basisOf(int n)
{
    static const std::array<Basis, 4> bases = [] {
        std::array<Basis, 4> all{};
        for (int level = 0; level < 4; ++level) {
            const int size = 1 << level;
            const int span = 8 / size;
            for (int j = 0; j < size; ++j)
                for (int u = 0; u < 8; ++u) {
                    double sum = 0;
                    for (int x = j * span; x < (j + 1) * span; ++x)
                        sum += std::cos((2 * x + 1) * u * M_PI / 16);
                    const double value = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * sum / span;
                    all[std::size_t(level)][std::size_t(j)][std::size_t(u)] = std::abs(value) < 1e-9 ? 0.0f : float(value);
                }
        }
        return all;
    }();
    return bases[std::size_t(std::countr_zero(unsigned(n)))];
}

inline uint8_t levelShifted(float value)
{
    return uint8_t(std::clamp(value + 128.5f, 0.0f, 255.0f));
}

// One block's n × n samples, level-shifted and clamped, into `out` with row stride `stride`.
void inverseTransform(const int16_t* block, const std::array<uint16_t, 64>& quant, int n, uint8_t* out, std::ptrdiff_t stride)
{
    if (n == 1) {
        *out = levelShifted(float(block[0] * quant[0]) / 8);
        return;
    }
    const Basis& basis = basisOf(n);
    float rows[8][8]; // rows[v][x]: the horizontal pass over frequency row v
    bool rowUsed[8];
    for (int v = 0; v < 8; ++v) {
        const int16_t* coefficients = block + v * 8;
        uint64_t halves[2];
        std::memcpy(halves, coefficients, sizeof halves);
        rowUsed[v] = (halves[0] | halves[1]) != 0;
        if (!rowUsed[v])
            continue;
        float frequencies[8];
        for (int u = 0; u < 8; ++u)
            frequencies[u] = float(coefficients[u] * quant[std::size_t(v * 8 + u)]);
        for (int x = 0; x < n; ++x) {
            float sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += basis[std::size_t(x)][std::size_t(u)] * frequencies[u];
            rows[v][x] = sum;
        }
    }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float sum = 0;
            for (int v = 0; v < 8; ++v)
                if (rowUsed[v])
                    sum += basis[std::size_t(y)][std::size_t(v)] * rows[v][x];
            out[y * stride + x] = levelShifted(sum);
        }
}

// One component decoded at its reduced scale. A subsampled component is transformed at a
// larger size where the reduction leaves room (4:2:0 chroma at 1/4 takes 4 × 4 per block rather
// than 2 × 2 doubled), so less of it has to be repeated to fill the luma grid.
struct Plane {
    std::array<uint16_t, 64> quant{};
    int blockSize = 0;     // samples per block side
    int repeatX = 1;       // output pixels per sample, across and down
    int repeatY = 1;
    int width = 0;
    // Every block writes all of its samples, so they start uninitialised: zeroing them first
    // would cost a pass over memory on one thread before the parallel decode.
    std::unique_ptr<uint8_t[]> samples;
    int rows = 0;
    std::vector<int> columns; // the sample each output column falls in
    const uint8_t* row(int y) const { return samples.get() + std::size_t(y / repeatY) * std::size_t(width); }

    // Output row y of a subsampled plane. A sample that covers two output pixels is blended ¾ to
    // ¼ with the neighbour on each one's side (a triangle filter, as a full-size decode smooths
    // subsampled chroma); longer repeats are copied.
    void upsampledRow(int y, int outputWidth, uint8_t* out) const
    {
        const int j = y / repeatY;
        const uint8_t* nearRow = samples.get() + std::size_t(j) * std::size_t(width);
        const uint8_t* farRow = nearRow;
        if (repeatY == 2)
            farRow = samples.get() + std::size_t(std::clamp(y % 2 ? j + 1 : j - 1, 0, rows - 1)) * std::size_t(width);
        const int nearWeight = repeatY == 2 ? 3 : 4;
        const int farWeight = 4 - nearWeight;
        for (int x = 0; x < outputWidth; ++x) {
            const int i = columns[std::size_t(x)];
            const int here = nearWeight * nearRow[i] + farWeight * farRow[i];
            if (repeatX != 2) {
                out[x] = uint8_t((here + 2) >> 2);
                continue;
            }
            const int n = std::clamp(x % 2 ? i + 1 : i - 1, 0, width - 1);
            const int beside = nearWeight * nearRow[n] + farWeight * farRow[n];
            out[x] = uint8_t((3 * here + beside + 8) >> 4);
        }
    }
};

// A reduced image under way: planes laid out from the frame, filled block by block (from any
// thread, each block once), then turned into the bitmap.
class Reduction {
public:
    bool prepare(const JpegCoefficients& frame, int reduction)
    {
        if (reduction != 2 && reduction != 4 && reduction != 8)
            return false;
        const std::size_t count = frame.components.size();
        if (count != 1 && count != 3)
            return false;
        const int maxH = count == 1 ? 1 : frame.maxHorizontalSampling();
        const int maxV = count == 1 ? 1 : frame.maxVerticalSampling();
        const int n = 8 / reduction;
        width_ = (frame.width + reduction - 1) / reduction;
        height_ = (frame.height + reduction - 1) / reduction;
        planes_.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            const JpegComponentBlocks& component = frame.components[c];
            const int h = count == 1 ? 1 : component.horizontalSampling;
            const int v = count == 1 ? 1 : component.verticalSampling;
            if (maxH % h != 0 || maxV % v != 0 || !frame.quantTablePresent[std::size_t(component.quantTable)])
                return false;
            int upscale = 1;
            while (n * upscale * 2 <= 8 && (maxH / h) % (upscale * 2) == 0 && (maxV / v) % (upscale * 2) == 0)
                upscale *= 2;
            Plane& plane = planes_[c];
            plane.quant = frame.quantTables[std::size_t(component.quantTable)];
            plane.blockSize = n * upscale;
            plane.repeatX = maxH / h / upscale;
            plane.repeatY = maxV / v / upscale;
            plane.width = component.widthInBlocks * plane.blockSize;
            plane.columns.resize(std::size_t(width_));
            for (int x = 0; x < width_; ++x)
                plane.columns[std::size_t(x)] = x / plane.repeatX;
            plane.rows = component.heightInBlocks * plane.blockSize;
            plane.samples = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(plane.width) * std::size_t(plane.rows));
        }
        return true;
    }

    void put(int component, int column, int row, const int16_t* block)
    {
        Plane& plane = planes_[std::size_t(component)];
        inverseTransform(block, plane.quant, plane.blockSize,
                         plane.samples.get() + (std::size_t(row) * std::size_t(plane.width) + std::size_t(column))
                             * std::size_t(plane.blockSize),
                         plane.width);
    }

    // The bitmap, already upright: turning it as a second step would cost another bitmap of
    // fresh memory and a pass over it.
    QImage finish(int orientation) const
    {
        const bool swapsSides = orientation >= 5;
        QImage image = newLargeBitmap(swapsSides ? height_ : width_, swapsSides ? width_ : height_);
        if (image.isNull())
            return {};
        const UprightPlacement placement = uprightPlacement(orientation, width_, height_, image.bytesPerLine() / 4);
        auto* pixels = reinterpret_cast<uint32_t*>(image.bits());
        const JpegColour::Tables& tables = JpegColour::tables();
        // Turned, a band's rows land side by side in the same rows of the bitmap, a cache line
        // of each.
        constexpr int rowsPerBand = 16;
        parallelFor((height_ + rowsPerBand - 1) / rowsPerBand, [&](int band) {
            std::vector<uint8_t> cb(planes_.size() == 3 ? std::size_t(width_) : 0);
            std::vector<uint8_t> cr(cb.size());
            for (int y = band * rowsPerBand; y < std::min(height_, (band + 1) * rowsPerBand); ++y) {
                uint32_t* out = pixels + placement.origin + y * placement.stepY;
                const qsizetype step = placement.stepX;
                const uint8_t* luma = planes_[0].row(y);
                if (planes_.size() == 1) {
                    for (int x = 0; x < width_; ++x)
                        out[x * step] = 0xFF000000u | uint32_t(luma[x]) * 0x010101u;
                    continue;
                }
                planes_[1].upsampledRow(y, width_, cb.data());
                planes_[2].upsampledRow(y, width_, cr.data());
                for (int x = 0; x < width_; ++x)
                    out[x * step] = JpegColour::pixel(tables, luma[x], cb[std::size_t(x)], cr[std::size_t(x)]);
            }
        });
        return image;
    }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Plane> planes_;
};

} // namespace

QImage decode(const JpegCoefficients& coefficients, int reduction)
{
    Reduction reduced;
    try {
        if (!reduced.prepare(coefficients, reduction))
            return {};
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (const JpegComponentBlocks& component : coefficients.components)
        if (component.coefficients.size() != std::size_t(component.widthInBlocks) * std::size_t(component.heightInBlocks) * 64)
            return {};
    // Block rows of every component, in bands a core each.
    const std::size_t count = coefficients.components.size();
    std::vector<int> firstRowOf(count + 1, 0);
    for (std::size_t c = 0; c < count; ++c)
        firstRowOf[c + 1] = firstRowOf[c] + coefficients.components[c].heightInBlocks;
    constexpr int rowsPerBand = 4;
    parallelFor((firstRowOf[count] + rowsPerBand - 1) / rowsPerBand, [&](int band) {
        for (int at = band * rowsPerBand; at < std::min(firstRowOf[count], (band + 1) * rowsPerBand); ++at) {
            const auto c = int(std::upper_bound(firstRowOf.begin(), firstRowOf.end(), at) - firstRowOf.begin() - 1);
            const JpegComponentBlocks& component = coefficients.components[std::size_t(c)];
            const int row = at - firstRowOf[std::size_t(c)];
            for (int column = 0; column < component.widthInBlocks; ++column)
                reduced.put(c, column, row, component.block(column, row));
        }
    });
    return reduced.finish(1);
}

namespace {

// The reduced image of a decode that `decodeEach` runs, handing over the frame and then each block.
template <typename DecodeEach>
QImage reducedBy(int reduction, int orientation, const DecodeEach& decodeEach)
{
    Reduction reduced;
    try {
        if (!decodeEach([&](const JpegCoefficients& frame) { return reduced.prepare(frame, reduction); },
                        [&](int component, int column, int row, const int16_t* block) {
                            reduced.put(component, column, row, block);
                        })) {
            return {};
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return reduced.finish(orientation < 1 || orientation > 8 ? 1 : orientation);
}

} // namespace

QImage decode(std::span<const uint8_t> jpeg, int reduction, int64_t maximumPixels, int orientation)
{
    return reducedBy(reduction, orientation, [&](const auto& accept, const auto& visit) {
        return JpegEntropyDecoder::decodeEach(jpeg, maximumPixels, accept, visit);
    });
}

QImage decode(const JpegEntropyDecoder::PreparedScan& prepared, int reduction, int orientation)
{
    return reducedBy(reduction, orientation, [&](const auto& accept, const auto& visit) {
        return JpegEntropyDecoder::decodeEach(prepared, accept, visit);
    });
}

} // namespace quillet::JpegReducedDecoder
