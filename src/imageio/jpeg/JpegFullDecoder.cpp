// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegFullDecoder.h"

#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegColour.h"
#include "imageio/jpeg/UprightPlacement.h"
#include "platform/LargeBitmap.h"
#include "platform/ParallelFor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace quillet::JpegFullDecoder {

namespace {

// The scaled 8-point inverse DCT of Arai, Agui and Nakajima in floating point: five multiplies a
// pass, the rest of its factors folded into the dequantisation (`multipliers`, made by
// multipliersFor). T is a float, or eight of them for the second pass, which does every column
// at once.
template <typename T>
inline void inverseTransform8(const T* in, T* out)
{
    const T& in0 = in[0];
    const T& in1 = in[1];
    const T& in2 = in[2];
    const T& in3 = in[3];
    const T& in4 = in[4];
    const T& in5 = in[5];
    const T& in6 = in[6];
    const T& in7 = in[7];
    // The even inputs give four values, each shared by a mirrored pair of outputs. With just in0 =
    // 8, all four come out as 8 and the odd half as 0, so all eight outputs are 8.
    const T tmp10 = in0 + in4;
    const T tmp11 = in0 - in4;
    const T tmp13 = in2 + in6;
    const T tmp12 = (in2 - in6) * 1.414213562f - tmp13;
    const T even0 = tmp10 + tmp13;
    const T even3 = tmp10 - tmp13;
    const T even1 = tmp11 + tmp12;
    const T even2 = tmp11 - tmp12;

    const T z13 = in5 + in3;
    const T z10 = in5 - in3;
    const T z11 = in1 + in7;
    const T z12 = in1 - in7;
    const T odd7 = z11 + z13;
    const T odd11 = (z11 - z13) * 1.414213562f;
    const T z5 = (z10 + z12) * 1.847759065f;
    const T odd10 = z5 - z12 * 1.082392200f;
    const T odd12 = z5 - z10 * 2.613125930f;
    // Each of these three takes the one before it, odd6 from odd7, odd5 from odd6 and odd4 from
    // odd5, so their order is fixed.
    const T odd6 = odd12 - odd7;
    const T odd5 = odd11 - odd6;
    const T odd4 = odd10 - odd5;

    // Outputs k and 7 - k share one even and one odd value and differ in the sign of the odd one.
    out[0] = even0 + odd7;
    out[7] = even0 - odd7;
    out[1] = even1 + odd6;
    out[6] = even1 - odd6;
    out[2] = even2 + odd5;
    out[5] = even2 - odd5;
    out[3] = even3 + odd4;
    out[4] = even3 - odd4;
}

using Multipliers = std::array<float, 64>;

// The quantisation table times the transform's scale factors, and the 1/8 of the two passes.
Multipliers multipliersFor(const std::array<uint16_t, 64>& quant)
{
    // The factors stay in double until the product is complete, so each multiplier is rounded to
    // float once.
    std::array<double, 8> scale{};
    for (int k = 0; k < 8; ++k)
        scale[std::size_t(k)] = k == 0 ? 1.0 : std::cos(k * M_PI / 16) * std::sqrt(2.0);
    // Entry v * 8 + u serves row v, column u of the block, so table and coefficients must be in
    // the same order. A first table entry of 16 gives 16 * 1 * 1 / 8 = 2; a block holding just a
    // first coefficient of 10 then becomes 20 everywhere, and 148 after the level shift.
    Multipliers m{};
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            m[std::size_t(v * 8 + u)] = float(quant[std::size_t(v * 8 + u)] * scale[std::size_t(u)] * scale[std::size_t(v)] / 8);
    return m;
}

// A GCC and Clang vector type: arithmetic works on eight floats side by side, and a plain number
// is applied to all of them. This is what lets the same template serve both passes.
typedef float Eight __attribute__((vector_size(32)));

// A block's 64 samples, level-shifted and clamped. Rows of frequencies left empty, as most of a
// photo's are, cost nothing in the first pass.
void inverseTransform(const int16_t* block, const Multipliers& m, uint8_t* out)
{
    alignas(32) float rows[8][8];
    for (int v = 0; v < 8; ++v) {
        const int16_t* f = block + v * 8;
        const float* q = m.data() + v * 8;
        // Two 64-bit words cover the row's eight 16-bit coefficients, so one test sees them all;
        // memcpy reads them without assuming alignment or breaking aliasing rules.
        uint64_t halves[2];
        std::memcpy(halves, f, sizeof halves);
        // The row still has to be filled with zeros, because the array starts uninitialised and
        // the second pass reads all eight rows.
        if ((halves[0] | halves[1]) == 0) {
            std::fill(rows[v], rows[v] + 8, 0.0f);
            continue;
        }
        // The shift drops f[0], which a little-endian load puts in the low 16 bits. If nothing
        // else is set, the transform would give the same value eight times, so it is written
        // directly.
        if ((halves[0] >> 16 | halves[1]) == 0) {
            std::fill(rows[v], rows[v] + 8, float(f[0]) * q[0]);
            continue;
        }
        float dequantised[8];
        for (int u = 0; u < 8; ++u)
            dequantised[u] = float(f[u]) * q[u];
        inverseTransform8<float>(dequantised, rows[v]);
    }
    // Vector v holds row v of the first pass, and lane x stays column x throughout. The second
    // pass therefore runs down the columns without a transpose, and result[y] is a finished row of
    // samples.
    Eight r[8];
    for (int v = 0; v < 8; ++v)
        std::memcpy(&r[v], rows[v], sizeof(Eight));
    Eight result[8];
    inverseTransform8<Eight>(r, result);
    for (int y = 0; y < 8; ++y) {
        alignas(32) float samples[8];
        // 128 is the level shift and 0.5 makes the truncating cast round to nearest: -0.6 becomes
        // 127.9 and is stored as 127. Clamping must come before the cast, since converting a float
        // outside the target's range is undefined.
        const Eight shifted = result[y] + 128.5f;
        std::memcpy(samples, &shifted, sizeof samples);
        for (int x = 0; x < 8; ++x)
            out[y * 8 + x] = uint8_t(std::clamp(samples[x], 0.0f, 255.0f));
    }
}

// How one component's samples lie on the pixels: sample (i, j) stands for the pixels from
// (i·repeatX, j·repeatY) on, and is kept in byte `component` of that first pixel.
struct Component {
    // Holds the component's own quantisation table already merged with the transform's factors, so
    // put needs no other table.
    Multipliers multipliers{};
    int repeatX = 1;
    int repeatY = 1;
    // Counts the samples that fall on the image, without the padding of the last blocks.
    int samplesWide = 0;
    int samplesHigh = 0;
};

// Uses the final bitmap as its working store: prepare allocates it, put drops each sample into a
// byte of the pixel it belongs to, and finish turns those bytes into colour in place. Call them in
// that order, with all puts done before finish, and use an object for one image, as finish moves
// the bitmap out.
class Reconstruction {
public:
    bool prepare(const JpegCoefficients& frame, int orientation)
    {
        const std::size_t count = frame.components.size();
        // One component is treated as grey and three as luma and two chroma; no other count is
        // handled.
        if ((count != 1 && count != 3) || frame.width <= 0 || frame.height <= 0)
            return false;
        width_ = frame.width;
        height_ = frame.height;
        // A lone component covers the image at full size whatever sampling factors its header
        // gives, so they are taken as 1 here and below.
        const int maxH = count == 1 ? 1 : frame.maxHorizontalSampling();
        const int maxV = count == 1 ? 1 : frame.maxVerticalSampling();
        // A band is as high as one MCU row, 16 pixel rows when the largest vertical factor is 2.
        bandRows_ = 8 * maxV;
        components_.resize(count);
        for (std::size_t c = 0; c < count; ++c) {
            const JpegComponentBlocks& blocks = frame.components[c];
            const int h = count == 1 ? 1 : blocks.horizontalSampling;
            const int v = count == 1 ? 1 : blocks.verticalSampling;
            // Repeats must be whole numbers, so a factor of 2 beside a maximum of 3 is refused.
            // The table number is checked before it is used as an index in the last test.
            if (h < 1 || v < 1 || maxH % h != 0 || maxV % v != 0 || blocks.quantTable < 0 || blocks.quantTable > 3
                || !frame.quantTablePresent[std::size_t(blocks.quantTable)]) {
                return false;
            }
            Component& component = components_[c];
            component.multipliers = multipliersFor(frame.quantTables[std::size_t(blocks.quantTable)]);
            component.repeatX = maxH / h;
            component.repeatY = maxV / v;
            // Rounds up: a width of 17 with repeatX 2 gives 9 samples, the last standing for pixel
            // 16 alone.
            component.samplesWide = (width_ + component.repeatX - 1) / component.repeatX;
            component.samplesHigh = (height_ + component.repeatY - 1) / component.repeatY;
            // Too few blocks would leave samples that no put ever writes. The product is taken in
            // 64 bits so that it cannot overflow an int.
            if (qint64(blocks.widthInBlocks) * 8 < component.samplesWide || qint64(blocks.heightInBlocks) * 8 < component.samplesHigh)
                return false;
        }
        if (orientation < 1 || orientation > 8)
            orientation = 1;
        // Orientations 5 to 8 transpose the image, so the bitmap takes the stored height as its
        // width.
        const bool swapsSides = orientation >= 5;
        image_ = newLargeBitmap(swapsSides ? height_ : width_, swapsSides ? width_ : height_);
        if (image_.isNull())
            return false;
        // Steps are counted in pixels, not bytes, hence the division by 4.
        placement_ = uprightPlacement(orientation, width_, height_, image_.bytesPerLine() / 4);
        // Taken once, before any block arrives, because bits() may detach the image and must not
        // be called from several threads.
        pixels_ = reinterpret_cast<uint32_t*>(image_.bits());
        return true;
    }

    // From any thread, each block once.
    void put(int c, int column, int row, const int16_t* block)
    {
        const Component& component = components_[std::size_t(c)];
        uint8_t samples[64];
        inverseTransform(block, component.multipliers, samples);
        // Cuts off edge padding: with samplesHigh 20, block row 2 keeps 4 rows, and block row 3
        // gets -4, so its loop does not run.
        const int rows = std::min(8, component.samplesHigh - row * 8);
        const int columns = std::min(8, component.samplesWide - column * 8);
        if (components_.size() == 1) {
            for (int j = 0; j < rows; ++j) {
                // Grey needs no second step: the multiplication copies the sample into all three
                // colour bytes, so 0x80 becomes 0xFF808080.
                uint32_t* at = pixelAt(column * 8, row * 8 + j);
                for (int i = 0; i < columns; ++i)
                    at[i * placement_.stepX] = 0xFF000000u | uint32_t(samples[j * 8 + i]) * 0x010101u;
            }
            return;
        }
        const qsizetype stepX = placement_.stepX * component.repeatX;
        for (int j = 0; j < rows; ++j) {
            // Threads working on different components may meet in one pixel but write different
            // bytes of it, so they need no lock. A whole-pixel write here would destroy the other
            // components' samples.
            auto* at = reinterpret_cast<uint8_t*>(pixelAt(column * 8 * component.repeatX, (row * 8 + j) * component.repeatY)) + c;
            for (int i = 0; i < columns; ++i)
                at[i * stepX * 4] = samples[j * 8 + i];
        }
    }

    // Once every block is in: the samples become colour, a band of rows at a time on every core.
    // A band copies out the samples it smooths from before it overwrites them, and its
    // neighbours' edge rows were copied out for it beforehand.
    QImage finish()
    {
        // Grey pixels are complete already. The move is spelled out because a member is not moved
        // by a plain return.
        if (components_.size() == 1)
            return std::move(image_);
        const int bands = (height_ + bandRows_ - 1) / bandRows_;
        // Per band, of each component smoothed across rows: its first sample row, then its last.
        std::array<std::size_t, 4> edgeStart{};
        // Components at full height take no room. For a 100 by 40 image with chroma halved both
        // ways there are 3 bands and 50 chroma samples a row, so the offsets are 0, 0, 300 and
        // 600.
        for (std::size_t c = 0; c < 3; ++c)
            edgeStart[c + 1] = edgeStart[c]
                + (components_[c].repeatY > 1 ? std::size_t(bands) * 2 * std::size_t(components_[c].samplesWide) : 0);
        std::vector<uint8_t> edges(edgeStart[3]);
        const auto edge = [&](int band, int c, int last) {
            return edges.data() + edgeStart[std::size_t(c)]
                + (std::size_t(band) * 2 + std::size_t(last)) * std::size_t(components_[std::size_t(c)].samplesWide);
        };
        // This pass must be complete before the next begins: once a band has been coloured, its
        // samples are gone and its neighbours could no longer read them.
        parallelFor(bands, [&](int band) {
            for (int c = 0; c < 3; ++c) {
                const Component& component = components_[std::size_t(c)];
                if (component.repeatY == 1)
                    continue;
                const auto [first, end] = sampleRowsOf(band, component);
                readSamples(c, first, edge(band, c, 0));
                readSamples(c, end - 1, edge(band, c, 1));
            }
        });
        const JpegColour::Tables& tables = JpegColour::tables();
        parallelFor(bands, [&](int band) {
            // The band's sample rows with one more on each side, for the components not at full
            // size; then each output row of them smoothed up to full width.
            std::array<std::vector<uint8_t>, 3> held;
            std::array<std::vector<uint8_t>, 3> upsampled;
            std::array<int, 3> heldFirst{};
            for (int c = 0; c < 3; ++c) {
                const Component& component = components_[std::size_t(c)];
                // A full-size component keeps an empty `upsampled` vector, and the colour loop
                // takes that as the sign to read it straight from the pixel.
                if (component.repeatX == 1 && component.repeatY == 1)
                    continue;
                const auto [first, end] = sampleRowsOf(band, component);
                const std::size_t wide = std::size_t(component.samplesWide);
                // Row j is held at index j - heldFirst. In the first band heldFirst is -1, so its
                // first real row still sits at index 1.
                heldFirst[std::size_t(c)] = first - 1;
                std::vector<uint8_t>& rows = held[std::size_t(c)];
                rows.resize(std::size_t(end - first + 2) * wide);
                for (int j = first; j < end; ++j)
                    readSamples(c, j, rows.data() + std::size_t(j - first + 1) * wide);
                // At the top of the image, or when rows are not smoothed, the band's own first row
                // stands in for the one above; the last row does the same below.
                const uint8_t* above = band > 0 && component.repeatY > 1 ? edge(band - 1, c, 1) : rows.data() + wide;
                const uint8_t* below = band + 1 < bands && component.repeatY > 1
                    ? edge(band + 1, c, 0)
                    : rows.data() + std::size_t(end - first) * wide;
                std::memcpy(rows.data(), above, wide);
                std::memcpy(rows.data() + std::size_t(end - first + 1) * wide, below, wide);
                upsampled[std::size_t(c)].resize(std::size_t(bandRows_) * std::size_t(width_));
            }
            const int firstRow = band * bandRows_;
            const int endRow = std::min(height_, firstRow + bandRows_);
            for (int c = 0; c < 3; ++c)
                for (int y = firstRow; y < endRow && !upsampled[std::size_t(c)].empty(); ++y)
                    upsampleRow(components_[std::size_t(c)], held[std::size_t(c)].data(), heldFirst[std::size_t(c)], y,
                                upsampled[std::size_t(c)].data() + std::size_t(y - firstRow) * std::size_t(width_));
            // In squares of the band's height: turned, a row of the band is a column of the
            // bitmap, and a square keeps the rows it lands on in cache.
            const qsizetype step = placement_.stepX;
            for (int x0 = 0; x0 < width_; x0 += bandRows_) {
                const int x1 = std::min(width_, x0 + bandRows_);
                for (int y = firstRow; y < endRow; ++y) {
                    uint32_t* out = pixelAt(0, y);
                    const std::size_t at = std::size_t(y - firstRow) * std::size_t(width_);
                    for (int x = x0; x < x1; ++x) {
                        // The three values are read from this pixel before it is overwritten, and
                        // each pixel is visited once, so converting in place loses nothing.
                        uint32_t& target = out[x * step];
                        const auto* bytes = reinterpret_cast<const uint8_t*>(&target);
                        const int luma = upsampled[0].empty() ? bytes[0] : upsampled[0][at + std::size_t(x)];
                        const int cb = upsampled[1].empty() ? bytes[1] : upsampled[1][at + std::size_t(x)];
                        const int cr = upsampled[2].empty() ? bytes[2] : upsampled[2][at + std::size_t(x)];
                        target = JpegColour::pixel(tables, luma, cb, cr);
                    }
                }
            }
        });
        return std::move(image_);
    }

private:
    // Takes coordinates of the stored image and gives the place in the turned bitmap. Steps can be
    // negative: mirroring left to right needs stepX -1 from an origin at the row's end.
    uint32_t* pixelAt(int x, int y) const { return pixels_ + placement_.origin + x * placement_.stepX + y * placement_.stepY; }

    // The sample rows of `component` that band `band` covers, first and end.
    std::pair<int, int> sampleRowsOf(int band, const Component& component) const
    {
        // The division is exact, as bandRows_ is 8 times a multiple of repeatY. With 16-row bands,
        // repeatY 2 and samplesHigh 20, band 2 covers rows 16 to 20, end excluded, where the cap
        // replaces 24.
        const int first = band * bandRows_ / component.repeatY;
        return {first, std::min(component.samplesHigh, (band + 1) * bandRows_ / component.repeatY)};
    }

    // Gathers one sample row back out of byte c of the pixels; valid only until those pixels have
    // been turned into colour.
    void readSamples(int c, int j, uint8_t* out) const
    {
        const Component& component = components_[std::size_t(c)];
        const auto* at = reinterpret_cast<const uint8_t*>(pixelAt(0, j * component.repeatY)) + c;
        const qsizetype step = placement_.stepX * component.repeatX * 4;
        for (int i = 0; i < component.samplesWide; ++i)
            out[i] = at[i * step];
    }

    // Output row y of a component stored at a fraction of the size, from its rows held from
    // `heldFirst` on (one beyond each side of the band). A sample that covers two pixels is
    // blended ¾ to ¼ with its neighbour on each one's side, across and down, as libjpeg's full
    // decode smooths subsampled chroma; longer repeats are copied.
    void upsampleRow(const Component& component, const uint8_t* held, int heldFirst, int y, uint8_t* out) const
    {
        const std::size_t wide = std::size_t(component.samplesWide);
        const int j = y / component.repeatY;
        const uint8_t* near = held + std::size_t(j - heldFirst) * wide;
        const uint8_t* far = near;
        int nearWeight = 4;
        // An odd y leans towards the next sample row and an even one towards the previous. In the
        // second 16-row band, y = 16 gives j = 8 and other = 7, the row copied from the band
        // above. The clamp makes the image's outer rows blend with themselves.
        if (component.repeatY == 2) {
            const int other = std::clamp(y % 2 ? j + 1 : j - 1, 0, component.samplesHigh - 1);
            far = held + std::size_t(other - heldFirst) * wide;
            nearWeight = 3;
        }
        const int farWeight = 4 - nearWeight;
        const int last = component.samplesWide - 1;
        // The weights add up to 4, so the shift by 2 restores the scale; with weights 4 and 0 the
        // sample comes back unchanged.
        if (component.repeatX != 2) {
            for (int x = 0; x < width_; ++x) {
                const int i = x / component.repeatX;
                out[x] = uint8_t((nearWeight * near[i] + farWeight * far[i] + 2) >> 2);
            }
            return;
        }
        // The weights now add up to 16. For neighbours 100 and 200 without vertical smoothing, x =
        // 1 gives (1200 + 800 + 7) >> 4 = 125 and x = 2 gives (2400 + 400 + 8) >> 4 = 175. Adding
        // 7 and 8 in turn sends exact halves down on odd pixels and up on even ones, so rounding
        // does not drift one way.
        for (int x = 0; x < width_; ++x) {
            const int i = x >> 1;
            const int n = std::clamp(x & 1 ? i + 1 : i - 1, 0, last);
            const int here = nearWeight * near[i] + farWeight * far[i];
            const int beside = nearWeight * near[n] + farWeight * far[n];
            out[x] = uint8_t((3 * here + beside + (x & 1 ? 7 : 8)) >> 4);
        }
    }

    // Size as stored, before any turn. These fields are set in prepare and just read by put, which
    // is why put can run on many threads at once.
    int width_ = 0;
    int height_ = 0;
    int bandRows_ = 8;
    std::vector<Component> components_;
    QImage image_;
    UprightPlacement placement_;
    // Points into image_'s bitmap, so it is of use only until finish moves that out.
    uint32_t* pixels_ = nullptr;
};

} // namespace

std::optional<QImage> decodeUpright(const JpegEntropyDecoder::PreparedScan& prepared, int orientation)
{
    try {
        Reconstruction reconstruction;
        // Blocks go into the bitmap as they are decoded, so no coefficients are gathered here. A
        // failed decode drops the partly filled bitmap instead of returning it.
        if (!JpegEntropyDecoder::decodeEach(
                prepared, [&](const JpegCoefficients& frame) { return reconstruction.prepare(frame, orientation); },
                [&](int component, int column, int row, const int16_t* block) {
                    reconstruction.put(component, column, row, block);
                })) {
            return std::nullopt;
        }
        return reconstruction.finish();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<QImage> decodeUpright(const JpegCoefficients& blocks, int orientation)
{
    // Each component must hold exactly 64 coefficients for each block of its grid, because the
    // loop below walks the whole grid. The sizes are widened before multiplying so the product
    // does not overflow an int.
    for (const JpegComponentBlocks& component : blocks.components)
        if (component.coefficients.size() != std::size_t(component.widthInBlocks) * std::size_t(component.heightInBlocks) * 64)
            return std::nullopt;
    try {
        Reconstruction reconstruction;
        if (!reconstruction.prepare(blocks, orientation))
            return std::nullopt;
        // Block rows of every component, a few to a core at a time.
        const std::size_t count = blocks.components.size();
        // Numbers the block rows of all components in one run. Heights of 4, 2 and 2 give 0, 4, 6,
        // 8, so row 5 belongs to component 1 and is its row 1.
        std::vector<int> firstRowOf(count + 1, 0);
        for (std::size_t c = 0; c < count; ++c)
            firstRowOf[c + 1] = firstRowOf[c] + blocks.components[c].heightInBlocks;
        constexpr int rowsPerItem = 2;
        parallelFor((firstRowOf[count] + rowsPerItem - 1) / rowsPerItem, [&](int item) {
            for (int at = item * rowsPerItem; at < std::min(firstRowOf[count], (item + 1) * rowsPerItem); ++at) {
                // Looked up for each row, since one item can span two components: with a first
                // height of 5, rows 4 and 5 share an item.
                const auto c = int(std::upper_bound(firstRowOf.begin(), firstRowOf.end(), at) - firstRowOf.begin() - 1);
                const JpegComponentBlocks& component = blocks.components[std::size_t(c)];
                const int row = at - firstRowOf[std::size_t(c)];
                for (int column = 0; column < component.widthInBlocks; ++column)
                    reconstruction.put(c, column, row, component.block(column, row));
            }
        });
        return reconstruction.finish();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Walks the marker segments up to the first scan and reports whether three components are stored
// as RGB and not as luma and chroma. Damaged or truncated headers give false.
bool storesRgb(const QByteArray& jpeg)
{
    // Gives -1 past the end, which matches no marker byte, so the checks need no bounds tests of
    // their own.
    const auto byte = [&](qsizetype at) { return at < jpeg.size() ? int(uchar(jpeg[at])) : -1; };
    if (byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    bool jfif = false;
    int adobeTransform = -1;
    QByteArrayView frame; // the frame header's body
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        if (byte(at) != 0xFF)
            return false;
        const int marker = byte(at + 1);
        // Extra 0xFF bytes may pad the space before a marker. Moving on by one lets the second
        // 0xFF serve as the start of the next try.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // libjpeg decides at the first scan, from every segment before it.
        if (marker == 0xDA) {
            // Six bytes precede the component list and each component takes three, so three need
            // 15 bytes. With no frame header seen the view is empty and fails here too. A JFIF
            // segment settles it as not RGB.
            if (frame.size() < 6 + 9 || uchar(frame[5]) != 3 || jfif)
                return false;
            // The Adobe transform value outranks the component identifiers, and 0 means no colour
            // transform.
            if (adobeTransform >= 0)
                return adobeTransform == 0;
            return frame[6] == 'R' && frame[9] == 'G' && frame[12] == 'B';
        }
        // The length counts its own two bytes, so less than 2 is invalid and the body is length -
        // 2 bytes.
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (length < 2 || marker == 0xD9)
            return false;
        const qsizetype data = at + 4;
        if (data + length - 2 > jpeg.size())
            return false;
        const QByteArrayView body = QByteArrayView(jpeg).sliced(data, length - 2);
        if (marker == 0xE0 && body.startsWith("JFIF"))
            jfif = true;
        if (marker == 0xEE && body.size() >= 12 && body.startsWith("Adobe"))
            adobeTransform = uchar(body[11]);
        // The range holds the frame headers except for C4, C8 and CC, which are Huffman tables, a
        // reserved marker and arithmetic conditioning.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            frame = body;
        at = data + length - 2;
    }
    return false;
}

std::optional<JpegCoefficients> readBlocks(const QByteArray& jpeg, std::int64_t maximumPixels)
{
    return JpegCodedData::coefficients(jpeg, maximumPixels);
}

} // namespace quillet::JpegFullDecoder
