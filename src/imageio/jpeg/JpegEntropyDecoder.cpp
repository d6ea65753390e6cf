// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegEntropyDecoder.h"

#include "platform/LargeBitmap.h"

#include "platform/ParallelFor.h"

#include <QThread>


#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace quillet::JpegEntropyDecoder {

namespace {

constexpr const std::array<uint8_t, 64>& naturalOrder = jpegNaturalOrder;

constexpr int maxBlocksPerMcu = 10;
// One block reads at most 64 codes of 16 bits with 15 value bits each (some 250 bytes), and the
// bit reader loads 8 bytes at a time: this much zero padding after the data lets a block that
// starts inside the data run to its end without a bounds check per code.
constexpr std::size_t padding = 512;

// Codes of up to this many bits are resolved by one table look-up.
constexpr int lookupBits = 10;
// The run of an end of block in the one-step table: past the last coefficient whatever the
// position, so the loop's bounds check is also where it ends.
constexpr uint8_t endOfBlockRun = 0x80;

struct HuffmanTable {
    bool defined = false;
    // Indexed by the next lookupBits bits: (code length << 8) | symbol, or 0 for a longer code.
    std::array<uint16_t, 1 << lookupBits> fast{};
    // AC tables: a symbol whose code and value bits together fit in lookupBits, in one step (a
    // coefficient, a run of 16 zeros with run 15 and value 0, or an end of block).
    struct Coefficient {
        int16_t value;
        uint8_t run;
        uint8_t length; // code and value bits; 0 when the slower path must decide
    };
    std::array<Coefficient, 1 << lookupBits> fastCoefficient{};
    // Longer codes, canonically: the largest code of each length (-1 for none) and the distance
    // from a code to its symbol's index.
    std::array<int32_t, 17> maxCode{};
    std::array<int32_t, 17> symbolOffset{};
    std::array<uint8_t, 256> symbols{};
};

// The value of `bits` coded in `size` bits: the upper half positive, the lower half negative.
inline int extend(int bits, int size)
{
    return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
}

bool build(HuffmanTable& table, const uint8_t* counts, const uint8_t* symbols, int total, bool ac)
{
    table = HuffmanTable{};
    // A DC symbol is a count of value bits, 15 at most.
    if (!ac && std::any_of(symbols, symbols + total, [](uint8_t symbol) { return symbol > 15; }))
        return false;
    // Checked before anything is written: the look-up tables hold only codes that fit their
    // length. No length may have more codes than the shorter ones leave free, and the code of
    // all ones stays unused.
    for (int length = 1, next = 0; length <= 16; ++length) {
        next += counts[length - 1];
        if (next >= (1 << length))
            return false;
        next <<= 1;
    }
    std::copy(symbols, symbols + total, table.symbols.begin());
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = counts[length - 1];
        table.symbolOffset[length] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (length > lookupBits)
                continue;
            const int symbol = table.symbols[index];
            const int spare = lookupBits - length;
            for (int fill = 0; fill < (1 << spare); ++fill) {
                const int at = (code << spare) | fill;
                table.fast[at] = uint16_t((length << 8) | symbol);
                if (!ac)
                    continue;
                const int size = symbol & 15;
                const int run = symbol >> 4;
                if (size == 0) {
                    // Every run without value bits but 15 ends the block, as libraries read it.
                    table.fastCoefficient[at] = {0, run == 15 ? uint8_t(15) : endOfBlockRun, uint8_t(length)};
                } else if (size <= spare) {
                    const int bits = fill >> (spare - size);
                    table.fastCoefficient[at] = {int16_t(extend(bits, size)), uint8_t(run), uint8_t(length + size)};
                }
            }
        }
        table.maxCode[length] = count ? code - 1 : -1;
        code <<= 1;
    }
    table.defined = true;
    return true;
}

// The coded bits from an explicit bit position (a speculative decode must say exactly where each
// block started), through a buffer refilled without branches: after refill() at least 56 bits
// are loaded, the next one at the top.
struct BitReader {
    const uint8_t* data;
    const uint8_t* next; // the byte after the counted bits
    uint64_t buffer = 0;
    int count = 0;

    BitReader(const uint8_t* data, uint64_t position)
        : data(data)
        , next(data + (position >> 3))
    {
        refill();
        consume(int(position & 7));
    }
    void refill()
    {
        uint64_t word;
        std::memcpy(&word, next, 8);
        buffer |= __builtin_bswap64(word) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    void consume(int bits)
    {
        buffer <<= bits;
        count -= bits;
    }
    uint64_t position() const { return uint64_t(next - data) * 8 - uint64_t(count); }
};

// The next symbol and the length of its code, or -1 when no code of the table matches.
inline int decodeSymbol(const HuffmanTable& table, uint64_t word, int& length)
{
    const unsigned entry = table.fast[word >> (64 - lookupBits)];
    if (entry) {
        length = int(entry >> 8);
        return int(entry & 0xff);
    }
    const auto top = int(word >> 48);
    for (length = lookupBits + 1; length <= 16; ++length) {
        const int code = top >> (16 - length);
        if (code <= table.maxCode[length])
            return table.symbols[code + table.symbolOffset[length]];
    }
    return -1;
}

// One block from where `bits` stands: its DC difference, and with `block` its AC coefficients
// (the block already zero). False for a code the tables do not define or a run past the 64th
// coefficient, which no encoder writes. A block reads at most some 250 bytes.
template <bool store>
inline bool decodeBlock(BitReader& bits, const HuffmanTable& dcTable, const HuffmanTable& acTable, int& dcDifference,
                        int16_t* block)
{
    bits.refill();
    int length = 0;
    const int size = decodeSymbol(dcTable, bits.buffer, length);
    if (size < 0)
        return false;
    dcDifference = size ? extend(int((bits.buffer << length) >> (64 - size)), size) : 0;
    bits.consume(length + size);
    for (int k = 1; k < 64;) {
        bits.refill();
        const uint64_t word = bits.buffer;
        const HuffmanTable::Coefficient fast = acTable.fastCoefficient[word >> (64 - lookupBits)];
        if (fast.length) {
            k += fast.run;
            if (k > 63) {
                if (fast.run != endOfBlockRun)
                    return false;
                bits.consume(fast.length);
                break;
            }
            // A run of 16 zeros stores one of them: the block is zero there already.
            if constexpr (store)
                block[naturalOrder[std::size_t(k)]] = fast.value;
            ++k;
            bits.consume(fast.length);
            continue;
        }
        const int symbol = decodeSymbol(acTable, word, length);
        if (symbol < 0)
            return false;
        const int run = symbol >> 4;
        const int valueBits = symbol & 15;
        if (valueBits == 0) {
            bits.consume(length);
            if (run != 15)
                break; // end of block
            k += 16;
            if (k > 64)
                return false;
            continue;
        }
        k += run;
        if (k > 63)
            return false;
        if constexpr (store)
            block[naturalOrder[std::size_t(k)]] = int16_t(extend(int((word << length) >> (64 - valueBits)), valueBits));
        ++k;
        bits.consume(length + valueBits);
    }
    return true;
}

struct Slot {
    int component = 0;
    int column = 0; // block offset inside the MCU, in the component's blocks
    int row = 0;
    int across = 1; // the component's blocks per MCU, across and down
    int down = 1;
};

struct Frame {
    JpegCoefficients coefficients;
    std::array<HuffmanTable, 4> dcTables;
    std::array<HuffmanTable, 4> acTables;
    std::array<int, 4> dcTableOf{}; // per component, as the scan assigns them
    std::array<int, 4> acTableOf{};
    const HuffmanTable& dcTable(int component) const { return dcTables[std::size_t(dcTableOf[std::size_t(component)])]; }
    const HuffmanTable& acTable(int component) const { return acTables[std::size_t(acTableOf[std::size_t(component)])]; }
    int restartInterval = 0;
    std::size_t scanStart = 0; // offset of the entropy-coded data in the file
    // The MCU: its blocks in coding order, and how many MCUs make the image.
    std::array<Slot, maxBlocksPerMcu> mcuSlots{};
    int blocksPerMcu = 0;
    int mcusAcross = 0;
    int mcusDown = 0;
    int64_t mcuCount() const { return int64_t(mcusAcross) * mcusDown; }
    int64_t blockCount() const { return mcuCount() * blocksPerMcu; }
};

inline int readWord(const uint8_t* at)
{
    return (at[0] << 8) | at[1];
}

bool readQuantTables(Frame& frame, const uint8_t* at, std::size_t length)
{
    while (length > 0) {
        const int precision = at[0] >> 4;
        const int id = at[0] & 15;
        const std::size_t bytes = 1 + 64 * std::size_t(precision + 1);
        if (precision > 1 || id > 3 || bytes > length)
            return false;
        auto& table = frame.coefficients.quantTables[std::size_t(id)];
        for (int i = 0; i < 64; ++i)
            table[naturalOrder[std::size_t(i)]] = uint16_t(precision ? readWord(at + 1 + 2 * i) : at[1 + i]);
        frame.coefficients.quantTablePresent[std::size_t(id)] = true;
        at += bytes;
        length -= bytes;
    }
    return true;
}

bool readHuffmanTables(Frame& frame, const uint8_t* at, std::size_t length)
{
    while (length > 0) {
        if (length < 17)
            return false;
        const int tableClass = at[0] >> 4;
        const int id = at[0] & 15;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += at[1 + i];
        if (tableClass > 1 || id > 3 || total > 256 || std::size_t(17 + total) > length)
            return false;
        HuffmanTable& table = tableClass ? frame.acTables[std::size_t(id)] : frame.dcTables[std::size_t(id)];
        if (!build(table, at + 1, at + 17, total, tableClass == 1))
            return false;
        at += 17 + total;
        length -= std::size_t(17 + total);
    }
    return true;
}

bool readFrameHeader(Frame& frame, const uint8_t* at, std::size_t length)
{
    if (length < 6)
        return false;
    JpegCoefficients& out = frame.coefficients;
    out.precision = at[0];
    out.height = readWord(at + 1);
    out.width = readWord(at + 3);
    const int count = at[5];
    // A height of 0 defers it to a marker after the scan, which this decoder does not read.
    if (out.precision != 8 || out.height == 0 || out.width == 0 || (count != 1 && count != 3)
        || length != std::size_t(6 + 3 * count)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = at + 6 + 3 * i;
        JpegComponentBlocks component;
        component.id = c[0];
        component.horizontalSampling = c[1] >> 4;
        component.verticalSampling = c[1] & 15;
        component.quantTable = c[2];
        if (component.horizontalSampling < 1 || component.horizontalSampling > 4 || component.verticalSampling < 1
            || component.verticalSampling > 4 || component.quantTable > 3) {
            return false;
        }
        out.components.push_back(component);
    }
    const int maxH = out.maxHorizontalSampling();
    const int maxV = out.maxVerticalSampling();
    if (count == 1) {
        // A lone component is coded block by block whatever its sampling factors say.
        JpegComponentBlocks& only = out.components.front();
        only.widthInBlocks = frame.mcusAcross = (out.width + 7) / 8;
        only.heightInBlocks = frame.mcusDown = (out.height + 7) / 8;
        frame.blocksPerMcu = 1;
        frame.mcuSlots[0] = {};
        return true;
    }
    frame.mcusAcross = (out.width + 8 * maxH - 1) / (8 * maxH);
    frame.mcusDown = (out.height + 8 * maxV - 1) / (8 * maxV);
    frame.blocksPerMcu = 0;
    for (int c = 0; c < count; ++c) {
        JpegComponentBlocks& component = out.components[std::size_t(c)];
        component.widthInBlocks = frame.mcusAcross * component.horizontalSampling;
        component.heightInBlocks = frame.mcusDown * component.verticalSampling;
        for (int row = 0; row < component.verticalSampling; ++row)
            for (int column = 0; column < component.horizontalSampling; ++column) {
                if (frame.blocksPerMcu == maxBlocksPerMcu)
                    return false;
                frame.mcuSlots[std::size_t(frame.blocksPerMcu++)] = {c, column, row, component.horizontalSampling,
                                                                     component.verticalSampling};
            }
    }
    return true;
}

bool readScanHeader(Frame& frame, const uint8_t* at, std::size_t length)
{
    const auto& components = frame.coefficients.components;
    const std::size_t count = at[0];
    if (components.empty() || count != components.size() || length != 4 + 2 * count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* c = at + 1 + 2 * i;
        const int dc = c[1] >> 4;
        const int ac = c[1] & 15;
        if (c[0] != components[i].id || dc > 3 || ac > 3 || !frame.dcTables[std::size_t(dc)].defined
            || !frame.acTables[std::size_t(ac)].defined) {
            return false;
        }
        frame.dcTableOf[i] = dc;
        frame.acTableOf[i] = ac;
    }
    const uint8_t* selection = at + 1 + 2 * count;
    return selection[0] == 0 && selection[1] == 63 && selection[2] == 0;
}

// The headers up to the start of the scan.
std::optional<Frame> readHeaders(std::span<const uint8_t> jpeg)
{
    const uint8_t* data = jpeg.data();
    const std::size_t size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    Frame frame;
    bool frameSeen = false;
    std::size_t at = 2;
    for (;;) {
        if (at >= size || data[at] != 0xFF)
            return std::nullopt;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at + 2 >= size)
            return std::nullopt;
        const int marker = data[at++];
        // Markers without a length: a second start, an end before any scan, stray restarts.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0)
            return std::nullopt;
        const std::size_t length = std::size_t(readWord(data + at));
        if (length < 2 || at + length > size)
            return std::nullopt;
        const uint8_t* body = data + at + 2;
        const std::size_t bodyLength = length - 2;
        at += length;
        switch (marker) {
        case 0xC0: // baseline
        case 0xC1: // extended sequential, Huffman-coded
            if (frameSeen || !readFrameHeader(frame, body, bodyLength))
                return std::nullopt;
            frameSeen = true;
            break;
        case 0xC4:
            if (!readHuffmanTables(frame, body, bodyLength))
                return std::nullopt;
            break;
        case 0xDB:
            if (!readQuantTables(frame, body, bodyLength))
                return std::nullopt;
            break;
        case 0xDD:
            if (bodyLength != 2)
                return std::nullopt;
            frame.restartInterval = readWord(body);
            break;
        case 0xDA:
            if (!frameSeen || bodyLength < 1 || !readScanHeader(frame, body, bodyLength))
                return std::nullopt;
            for (const JpegComponentBlocks& component : frame.coefficients.components)
                if (!frame.coefficients.quantTablePresent[std::size_t(component.quantTable)])
                    return std::nullopt;
            frame.scanStart = at;
            return frame;
        default:
            // Application data and comments are skipped. Every other frame type (progressive,
            // lossless, hierarchical, arithmetic) is not this decoder's, and reserved markers
            // are damage.
            if ((marker < 0xE0 || marker > 0xEF) && marker != 0xFE)
                return std::nullopt;
            break;
        }
    }
}

// Whether a frame is one to decode at all, asked before anything is allocated for it: a block
// takes a DC and an AC code, two bits at least, so a small file that declares a huge frame is
// refused at once.
bool withinBounds(std::span<const uint8_t> jpeg, const Frame& frame, int64_t maximumPixels)
{
    const uint64_t codedBits = uint64_t(jpeg.size() - frame.scanStart) * 8;
    return int64_t(frame.coefficients.width) * frame.coefficients.height <= maximumPixels
        && uint64_t(frame.blockCount()) * 2 <= codedBits;
}

// The scan's coded bytes with the stuffing removed, cut at its restart markers.
struct ScanData {
    LargeBuffer bytes; // followed by `padding` zero bytes
    std::vector<std::size_t> segmentEnds; // byte offsets; segment i starts where i - 1 ends
    std::size_t segmentBegin(std::size_t i) const { return i ? segmentEnds[i - 1] : 0; }
};

int workers()
{
    return std::max(1, QThread::idealThreadCount());
}

// What one stretch of the raw scan bytes holds: its length once unstuffed and the markers in it.
struct RawPiece {
    std::size_t size = 0;
    std::vector<std::pair<std::size_t, int>> restarts; // unstuffed offset, marker number 0…7
    int endMarker = -1; // the marker that ends the scan, when it lies here
    bool cut = false;   // the file ends inside a marker
};

// Reads [begin, end) of the file into `piece`, and with `out` also writes its unstuffed bytes
// there.
void unstuffPiece(std::span<const uint8_t> jpeg, std::size_t scanStart, std::size_t begin, std::size_t end, RawPiece& piece,
                  uint8_t* out)
{
    const uint8_t* data = jpeg.data();
    const std::size_t size = jpeg.size();
    std::size_t written = 0;
    // Every 0xFF is a fill byte or the first of a pair, so a pair that straddles the cut is told
    // from the byte before it alone; the piece before reads it.
    std::size_t at = begin;
    if (at > scanStart && data[at - 1] == 0xFF && data[at] != 0xFF)
        ++at;
    while (at < end) {
        const void* found = std::memchr(data + at, 0xFF, end - at);
        const std::size_t ff = found ? std::size_t(static_cast<const uint8_t*>(found) - data) : end;
        if (out)
            std::memcpy(out + written, data + at, ff - at);
        written += ff - at;
        if (ff == end)
            break;
        if (ff + 1 >= size) {
            piece.cut = true;
            break;
        }
        const uint8_t next = data[ff + 1];
        if (next == 0x00) {
            if (out)
                out[written] = 0xFF;
            ++written;
            at = ff + 2;
        } else if (next == 0xFF) {
            at = ff + 1; // a fill byte before a marker
        } else if (next >= 0xD0 && next <= 0xD7) {
            if (!out)
                piece.restarts.emplace_back(written, next - 0xD0);
            at = ff + 2;
        } else {
            piece.endMarker = next;
            break;
        }
    }
    piece.size = written;
}

// The scan's bytes from the file, in pieces on every core: each piece is first measured, so it
// can then be written straight to its place (a buffer per piece, joined after, would be twice
// the fresh memory, and first touching memory is most of this copy's cost).
std::optional<ScanData> unstuff(std::span<const uint8_t> jpeg, const Frame& frame, std::size_t chunkBits)
{
    const std::size_t raw = jpeg.size() - frame.scanStart;
    const std::size_t pieceBytes = chunkBits ? std::max<std::size_t>(1, chunkBits / 8) : std::size_t(1) << 20;
    const auto pieceCount = int(chunkBits ? (raw + pieceBytes - 1) / pieceBytes
                                          : std::clamp<std::size_t>(raw / pieceBytes, 1, std::size_t(workers()) * 2));
    const auto pieceBegin = [&](int i) { return frame.scanStart + raw * std::size_t(i) / std::size_t(pieceCount); };
    std::vector<RawPiece> pieces(static_cast<std::size_t>(pieceCount));
    std::atomic<bool> outOfMemory{false};
    parallelFor(pieceCount, [&](int i) {
        try {
            unstuffPiece(jpeg, frame.scanStart, pieceBegin(i), pieceBegin(i + 1), pieces[std::size_t(i)], nullptr);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory)
        return std::nullopt;

    ScanData scan;
    std::vector<std::size_t> offsets;
    std::size_t total = 0;
    int endMarker = -1;
    for (const RawPiece& piece : pieces) {
        for (const auto& [offset, number] : piece.restarts) {
            if (frame.restartInterval == 0 || std::size_t(number) != scan.segmentEnds.size() % 8)
                return std::nullopt;
            scan.segmentEnds.push_back(total + offset);
        }
        offsets.push_back(total);
        total += piece.size;
        if (piece.cut)
            return std::nullopt;
        if (piece.endMarker >= 0) {
            endMarker = piece.endMarker;
            break;
        }
    }
    // One scan, then the end: a second scan or a deferred height is not for this decoder.
    if (endMarker != 0xD9)
        return std::nullopt;
    scan.segmentEnds.push_back(total);
    const std::size_t expected = frame.restartInterval
        ? std::size_t((frame.mcuCount() + frame.restartInterval - 1) / frame.restartInterval)
        : 1;
    if (scan.segmentEnds.size() != expected)
        return std::nullopt;
    scan.bytes = newLargeBuffer(total + padding);
    if (!scan.bytes)
        return std::nullopt;
    std::memset(scan.bytes.get() + total, 0, padding);
    parallelFor(int(offsets.size()), [&](int i) {
        RawPiece again;
        unstuffPiece(jpeg, frame.scanStart, pieceBegin(i), pieceBegin(i + 1), again, scan.bytes.get() + offsets[std::size_t(i)]);
    });
    return scan;
}

using Predictors = std::array<int, 3>;

// Walks blocks in coding order: which component each belongs to and where it lies in that
// component's grid of blocks.
struct BlockCursor {
    const Frame& frame;
    int slot;
    int mcuColumn;
    int mcuRow;
    BlockCursor(const Frame& frame, int64_t block)
        : frame(frame)
    {
        const int64_t mcu = block / frame.blocksPerMcu;
        slot = int(block % frame.blocksPerMcu);
        mcuColumn = int(mcu % frame.mcusAcross);
        mcuRow = int(mcu / frame.mcusAcross);
    }
    const Slot& current() const { return frame.mcuSlots[std::size_t(slot)]; }
    int component() const { return current().component; }
    int column() const { return mcuColumn * current().across + current().column; }
    int row() const { return mcuRow * current().down + current().row; }
    void advance()
    {
        if (++slot < frame.blocksPerMcu)
            return;
        slot = 0;
        if (++mcuColumn == frame.mcusAcross) {
            mcuColumn = 0;
            ++mcuRow;
        }
    }
};

// Where decoded blocks go: straight into the coefficient arrays, or through a scratch block
// handed to a visitor. One per thread.
struct StoreBlocks {
    JpegCoefficients& out;
    int16_t* target(const BlockCursor& at)
    {
        return out.components[std::size_t(at.component())].block(at.column(), at.row());
    }
    void done(const BlockCursor&, int16_t*) {}
};

struct VisitBlocks {
    const BlockVisitor& visit;
    alignas(64) std::array<int16_t, 64> scratch{};
    int16_t* target(const BlockCursor&) { return scratch.data(); }
    void done(const BlockCursor& at, int16_t* block)
    {
        visit(at.component(), at.column(), at.row(), block);
        scratch.fill(0);
    }
};

// Decodes `count` blocks from block `first` at bit `position`, with `dc` the predictors there
// (left as the predictors after the last block). False for damage or for running past `endBits`.
template <typename Sink>
bool decodeRange(const Frame& frame, const uint8_t* data, uint64_t& position, uint64_t endBits, int64_t first, int64_t count,
                 Predictors& dc, Sink& sink)
{
    BlockCursor cursor(frame, first);
    BitReader bits(data, position);
    for (int64_t i = 0; i < count; ++i, cursor.advance()) {
        if (bits.position() >= endBits)
            return false;
        const int component = cursor.component();
        int16_t* block = sink.target(cursor);
        int difference = 0;
        if (!decodeBlock<true>(bits, frame.dcTable(component), frame.acTable(component), difference, block))
            return false;
        dc[std::size_t(component)] += difference;
        // Stored as a coefficient, the value wraps as in every decoder that keeps 16 bits.
        block[0] = int16_t(dc[std::size_t(component)]);
        sink.done(cursor, block);
    }
    position = bits.position();
    return position <= endBits;
}

// A segment ends with fewer than 8 bits of padding; more is data that no block claimed.
bool endsCleanly(uint64_t position, uint64_t endBits)
{
    return position <= endBits && endBits - position < 8;
}

// Restart intervals are independent: each starts byte-aligned with its DC predictors at zero.
template <typename MakeSink>
bool decodeIntervals(const Frame& frame, const ScanData& scan, const MakeSink& makeSink)
{
    const std::size_t segments = scan.segmentEnds.size();
    const int groups = int(std::min<std::size_t>(segments, std::size_t(workers()) * 4));
    std::atomic<bool> failed{false};
    parallelFor(groups, [&](int group) {
        auto sink = makeSink();
        const std::size_t begin = segments * std::size_t(group) / std::size_t(groups);
        const std::size_t end = segments * std::size_t(group + 1) / std::size_t(groups);
        for (std::size_t s = begin; s < end && !failed.load(std::memory_order_relaxed); ++s) {
            const int64_t firstMcu = int64_t(s) * frame.restartInterval;
            const int64_t mcus = std::min<int64_t>(frame.restartInterval, frame.mcuCount() - firstMcu);
            uint64_t position = uint64_t(scan.segmentBegin(s)) * 8;
            const uint64_t endBits = uint64_t(scan.segmentEnds[s]) * 8;
            Predictors dc{};
            if (!decodeRange(frame, scan.bytes.get(), position, endBits, firstMcu * frame.blocksPerMcu,
                             mcus * frame.blocksPerMcu, dc, sink)
                || !endsCleanly(position, endBits)) {
                failed = true;
            }
        }
    });
    return !failed;
}

// One piece of a speculative decode: the block starts it found inside its own bits with the DC
// sums before each (relative to its first), and where its decode joined the decode of a later
// piece, or ended.
struct Piece {
    uint64_t begin = 0;
    uint64_t end = 0;
    std::vector<uint64_t> starts; // (bit position << 4) | block index within the MCU
    std::vector<Predictors> dcBefore;
    uint64_t exitPosition = 0;    // the first block start at or after `end`
    int exitSlot = 0;
    Predictors dc{};              // at the exit, then at the join
    bool ended = false;           // the decode stopped: data exhausted or an undefined code
    int64_t blocks = 0;           // blocks decoded from the first of `starts` up to the join or the stop
    int joinPiece = -1;
    std::size_t joinStart = 0;    // index into that piece's `starts`
};

inline uint64_t startKey(uint64_t position, int slot)
{
    return (position << 4) | uint64_t(slot);
}

// Decodes from the piece's first bit as if a block started there and the MCU with it. A wrong
// guess shows up as an undefined code (the guess moves on by one bit, its block starts
// forgotten) or as garbage that converges on the true block boundaries anyway.
void scanPiece(const Frame& frame, const uint8_t* data, uint64_t totalBits, Piece& piece, bool isTrueStart)
{
    BitReader bits(data, piece.begin);
    uint64_t position = piece.begin;
    int slot = 0;
    Predictors dc{};
    // Its share of the blocks, with room for a denser stretch.
    const auto expected = std::size_t(double(frame.blockCount()) * double(piece.end - piece.begin) / double(totalBits) * 1.25) + 64;
    piece.starts.reserve(expected);
    piece.dcBefore.reserve(expected);
    while (position < piece.end) {
        if (position >= totalBits) {
            piece.ended = true;
            break;
        }
        const uint64_t start = position;
        const int component = frame.mcuSlots[std::size_t(slot)].component;
        int difference = 0;
        const bool decoded = decodeBlock<false>(bits, frame.dcTable(component), frame.acTable(component), difference,
                                                nullptr);
        if (decoded)
            position = bits.position();
        if (decoded && position <= totalBits) {
            piece.starts.push_back(startKey(start, slot));
            piece.dcBefore.push_back(dc);
            dc[std::size_t(component)] += difference;
            slot = slot + 1 == frame.blocksPerMcu ? 0 : slot + 1;
            continue;
        }
        if (decoded || isTrueStart) {
            // Out of data, or the true decode itself met damage: nothing follows.
            piece.ended = true;
            break;
        }
        piece.starts.clear();
        piece.dcBefore.clear();
        dc = {};
        position = start + 1;
        bits = BitReader(data, position);
        slot = 0;
    }
    piece.exitPosition = position;
    piece.exitSlot = slot;
    piece.dc = dc;
    piece.blocks = int64_t(piece.starts.size());
}

// Goes on decoding past the piece's end until a block start coincides, in position and in MCU
// slot, with one a later piece found: from there on that piece's decode is this one's.
void joinPiece(const Frame& frame, const uint8_t* data, uint64_t totalBits, std::vector<Piece>& pieces, int index)
{
    Piece& piece = pieces[std::size_t(index)];
    if (piece.ended)
        return;
    BitReader bits(data, piece.exitPosition);
    uint64_t position = piece.exitPosition;
    int slot = piece.exitSlot;
    int other = index + 1;
    std::size_t candidate = 0;
    const int count = int(pieces.size());
    for (;;) {
        if (position >= totalBits) {
            piece.ended = true;
            return;
        }
        while (other + 1 < count && position >= pieces[std::size_t(other + 1)].begin) {
            ++other;
            candidate = 0;
        }
        const std::vector<uint64_t>& starts = pieces[std::size_t(other)].starts;
        while (candidate < starts.size() && (starts[candidate] >> 4) < position)
            ++candidate;
        if (candidate < starts.size() && starts[candidate] == startKey(position, slot)) {
            piece.joinPiece = other;
            piece.joinStart = candidate;
            return;
        }
        const int component = frame.mcuSlots[std::size_t(slot)].component;
        int difference = 0;
        if (!decodeBlock<false>(bits, frame.dcTable(component), frame.acTable(component), difference, nullptr)
            || (position = bits.position()) > totalBits) {
            piece.ended = true;
            return;
        }
        piece.dc[std::size_t(component)] += difference;
        ++piece.blocks;
        slot = slot + 1 == frame.blocksPerMcu ? 0 : slot + 1;
    }
}

// A stretch of the true decode, read by the piece that found it.
struct Stretch {
    uint64_t position;
    int64_t firstBlock;
    int64_t blocks;
    Predictors dc; // the predictors at its start
};

// Without restart markers the blocks still have to be found in one stream of bits. Pieces of it
// are decoded speculatively in parallel (positions and DC sums only) and joined into the chain
// of stretches that make the true decode, which is then decoded again in parallel from their
// now known starts and predictors. None when the true decode ends early: damage or data cut
// short.
std::optional<std::vector<Stretch>> findStretches(const Frame& frame, const ScanData& scan, std::size_t chunkBits)
{
    const uint8_t* data = scan.bytes.get();
    const uint64_t totalBits = uint64_t(scan.segmentEnds.back()) * 8;
    const int64_t totalBlocks = frame.blockCount();
    if (chunkBits == 0)
        chunkBits = std::max<std::size_t>(std::size_t(1) << 18, std::size_t(totalBits / uint64_t(workers() * 2)));
    const auto pieceCount = int(std::max<uint64_t>(1, (totalBits + chunkBits - 1) / chunkBits));
    if (pieceCount == 1)
        return std::vector<Stretch>{{0, 0, totalBlocks, {}}};

    std::vector<Piece> pieces(static_cast<std::size_t>(pieceCount));
    for (int i = 0; i < pieceCount; ++i) {
        pieces[std::size_t(i)].begin = uint64_t(i) * chunkBits;
        pieces[std::size_t(i)].end = std::min<uint64_t>(totalBits, uint64_t(i + 1) * chunkBits);
    }
    std::atomic<bool> outOfMemory{false};
    parallelFor(pieceCount, [&](int i) {
        try {
            scanPiece(frame, data, totalBits, pieces[std::size_t(i)], i == 0);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory)
        return std::nullopt;
    parallelFor(pieceCount - 1, [&](int i) { joinPiece(frame, data, totalBits, pieces, i); });

    // A piece's share of the true decode is as long as the data makes it, and the longest would
    // be left running alone at the end: each is cut, at block starts it found, into parts of
    // about this many blocks.
    const int64_t partBlocks = std::max<int64_t>(512, totalBlocks / (int64_t(workers()) * 8));
    std::vector<Stretch> stretches;
    int64_t decoded = 0;
    int index = 0;
    std::size_t from = 0;
    Predictors dc{};
    for (;;) {
        const Piece& piece = pieces[std::size_t(index)];
        const uint64_t position = from < piece.starts.size() ? piece.starts[from] >> 4 : piece.exitPosition;
        const int64_t blocks = std::min(piece.blocks - int64_t(from), totalBlocks - decoded);
        for (int64_t part = 0; part < blocks; part += partBlocks) {
            const std::size_t at = from + std::size_t(part);
            if (part == 0) {
                stretches.push_back({position, decoded, std::min(partBlocks, blocks), dc});
                continue;
            }
            if (at >= piece.starts.size()) {
                // Blocks decoded on the way to the join were not kept as starts.
                stretches.back().blocks += blocks - part;
                break;
            }
            Predictors there = dc;
            for (std::size_t c = 0; c < dc.size(); ++c)
                there[c] += piece.dcBefore[at][c] - piece.dcBefore[from][c];
            stretches.push_back({piece.starts[at] >> 4, decoded + part, std::min(partBlocks, blocks - part), there});
        }
        decoded += blocks;
        if (decoded == totalBlocks)
            break;
        if (piece.joinPiece < 0)
            return std::nullopt;
        for (std::size_t c = 0; c < dc.size(); ++c)
            dc[c] += piece.dc[c] - piece.dcBefore[from][c];
        index = piece.joinPiece;
        from = piece.joinStart;
    }
    return stretches;
}

// The true decode, in parallel from the stretches' starts.
template <typename MakeSink>
bool decodeStretches(const Frame& frame, const ScanData& scan, const std::vector<Stretch>& stretches, const MakeSink& makeSink)
{
    const uint64_t totalBits = uint64_t(scan.segmentEnds.back()) * 8;
    std::atomic<bool> failed{false};
    parallelFor(int(stretches.size()), [&](int i) {
        auto sink = makeSink();
        Stretch stretch = stretches[std::size_t(i)];
        uint64_t position = stretch.position;
        if (!decodeRange(frame, scan.bytes.get(), position, totalBits, stretch.firstBlock, stretch.blocks, stretch.dc, sink)
            || (i + 1 == int(stretches.size()) && !endsCleanly(position, totalBits))) {
            failed = true;
        }
    });
    return !failed;
}

// The blocks, to the sink: restart intervals each on their own, or else the stretches found.
template <typename MakeSink>
bool decodeBlocks(const PreparedScan& prepared, const MakeSink& makeSink);

} // namespace

struct PreparedScan {
    Frame frame;
    ScanData data;
    std::vector<Stretch> stretches; // none with restart markers
};

namespace {

std::shared_ptr<const PreparedScan> prepareFrom(std::span<const uint8_t> jpeg, Frame frame, Options options)
{
    auto prepared = std::make_shared<PreparedScan>();
    std::optional<ScanData> data = unstuff(jpeg, frame, options.chunkBits);
    if (!data)
        return nullptr;
    if (data->segmentEnds.size() == 1) {
        std::optional<std::vector<Stretch>> stretches = findStretches(frame, *data, options.chunkBits);
        if (!stretches)
            return nullptr;
        prepared->stretches = *std::move(stretches);
    }
    prepared->frame = std::move(frame);
    prepared->data = *std::move(data);
    return prepared;
}

template <typename MakeSink>
bool decodeBlocks(const PreparedScan& prepared, const MakeSink& makeSink)
{
    return prepared.data.segmentEnds.size() > 1 ? decodeIntervals(prepared.frame, prepared.data, makeSink)
                                                : decodeStretches(prepared.frame, prepared.data, prepared.stretches, makeSink);
}

} // namespace

std::shared_ptr<const PreparedScan> prepare(std::span<const uint8_t> jpeg, int64_t maximumPixels, Options options)
{
    try {
        std::optional<Frame> frame = readHeaders(jpeg);
        if (!frame || !withinBounds(jpeg, *frame, maximumPixels))
            return nullptr;
        return prepareFrom(jpeg, *std::move(frame), options);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::optional<JpegCoefficients> decode(std::span<const uint8_t> jpeg, int64_t maximumPixels, Options options)
{
    try {
        const std::shared_ptr<const PreparedScan> prepared = prepare(jpeg, maximumPixels, options);
        if (!prepared)
            return std::nullopt;
        JpegCoefficients out = prepared->frame.coefficients;
        // Zero-filling the arrays is a large part of the whole decode (the first touch of every
        // page); one thread per component shares it out.
        std::atomic<bool> allocated{true};
        parallelFor(int(out.components.size()), [&](int c) {
            JpegComponentBlocks& component = out.components[std::size_t(c)];
            try {
                const std::size_t size = std::size_t(component.widthInBlocks) * std::size_t(component.heightInBlocks) * 64;
                component.coefficients.reserve(size);
                adviseHugePages(component.coefficients.data(), size * sizeof(int16_t));
                component.coefficients.assign(size, 0);
            } catch (const std::bad_alloc&) {
                allocated = false;
            }
        });
        if (!allocated || !decodeBlocks(*prepared, [&] { return StoreBlocks{out}; }))
            return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool decodeEach(const PreparedScan& prepared, const std::function<bool(const JpegCoefficients&)>& accept,
                const BlockVisitor& visit)
{
    try {
        return accept(prepared.frame.coefficients) && decodeBlocks(prepared, [&] { return VisitBlocks{visit}; });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool decodeEach(std::span<const uint8_t> jpeg, int64_t maximumPixels,
                const std::function<bool(const JpegCoefficients&)>& accept, const BlockVisitor& visit, Options options)
{
    try {
        std::optional<Frame> frame = readHeaders(jpeg);
        // Asked before the coded data is read, so a frame refused costs nothing more.
        if (!frame || !withinBounds(jpeg, *frame, maximumPixels) || !accept(frame->coefficients))
            return false;
        const std::shared_ptr<const PreparedScan> prepared = prepareFrom(jpeg, *std::move(frame), options);
        return prepared && decodeBlocks(*prepared, [&] { return VisitBlocks{visit}; });
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace quillet::JpegEntropyDecoder
