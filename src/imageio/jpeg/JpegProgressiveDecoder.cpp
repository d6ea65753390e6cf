// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegProgressiveDecoder.h"

#include "platform/LargeBitmap.h"
#include "platform/ParallelFor.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet::JpegProgressiveDecoder {

namespace {

constexpr const std::array<uint8_t, 64>& naturalOrder = jpegNaturalOrder;

constexpr int maxComponents = 4;
constexpr int maxBlocksPerMcu = 10;
// Encoders write a dozen scans or so; a file of thousands of tiny ones (each of which may come
// with tables of its own, and each walking every block) is left to libjpeg.
constexpr std::size_t maxScans = 1000;
// A block reads at most some 250 bytes (63 codes with their value bits, or 63 codes and as many
// correction bits) and the bit reader loads 8 bytes at a time: this much zero padding after the
// data lets a block that starts inside it run to its end without a bounds check per code.
constexpr std::size_t padding = 512;
// Codes of up to this many bits are resolved by one table look-up.
constexpr int lookupBits = 9;

struct HuffmanTable {
    // Indexed by the next lookupBits bits: (code length << 8) | symbol, or 0 for a longer code.
    std::array<uint16_t, 1 << lookupBits> fast{};
    // Longer codes, canonically: the largest code of each length (-1 for none) and the distance
    // from a code to its symbol's index.
    std::array<int32_t, 17> maxCode{};
    std::array<int32_t, 17> symbolOffset{};
    std::array<uint8_t, 256> symbols{};
};

// A table as its DHT segment defines it, built only once a scan uses it: a file may define
// thousands that no scan reads.
struct TableDefinition {
    std::array<uint8_t, 16> counts{};
    std::array<uint8_t, 256> symbols{};
    int built = -1; // index of the built table, -1 until a scan first uses this definition
};

inline int readWord(const uint8_t* at)
{
    return (at[0] << 8) | at[1];
}

// The value of `bits` coded in `size` bits: the upper half positive, the lower half negative.
inline int extend(int bits, int size)
{
    return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
}

// Counts that give every length no more codes than the shorter ones leave free, the code of all
// ones unused: libjpeg refuses any other table once a scan uses it.
bool isPrefixCode(const std::array<uint8_t, 16>& counts)
{
    for (int length = 1, next = 0; length <= 16; ++length) {
        next += counts[std::size_t(length - 1)];
        if (next >= (1 << length))
            return false;
        next <<= 1;
    }
    return true;
}

HuffmanTable build(const TableDefinition& definition)
{
    HuffmanTable table;
    table.symbols = definition.symbols;
    int code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = definition.counts[std::size_t(length - 1)];
        table.symbolOffset[std::size_t(length)] = index - code;
        for (int i = 0; i < count; ++i, ++index, ++code) {
            if (length > lookupBits)
                continue;
            const int spare = lookupBits - length;
            for (int fill = 0; fill < (1 << spare); ++fill)
                table.fast[std::size_t((code << spare) | fill)] = uint16_t((length << 8) | table.symbols[std::size_t(index)]);
        }
        table.maxCode[std::size_t(length)] = count ? code - 1 : -1;
        code <<= 1;
    }
    return table;
}

// The coded bits of one piece of a scan, unstuffed and padded, through a buffer refilled without
// branches: after refill() at least 56 bits are loaded, the next one at the top.
struct BitReader {
    const uint8_t* data = nullptr;
    const uint8_t* next = nullptr; // the byte after the counted bits
    uint64_t buffer = 0;
    int count = 0;

    void start(const uint8_t* bytes, std::size_t offset)
    {
        data = bytes;
        next = bytes + offset;
        buffer = 0;
        count = 0;
        refill();
    }
    void refill()
    {
        uint64_t word;
        std::memcpy(&word, next, 8);
        buffer |= __builtin_bswap64(word) >> count;
        next += (63 - count) >> 3;
        count |= 56;
    }
    // 1 to 16 bits, with at least that many loaded.
    int take(int bits)
    {
        const auto value = int(buffer >> (64 - bits));
        buffer <<= bits;
        count -= bits;
        return value;
    }
    bool takeBit()
    {
        if (count == 0)
            refill();
        return take(1) != 0;
    }
    uint64_t position() const { return uint64_t(next - data) * 8 - uint64_t(count); }
};

// The next symbol, with at least 16 bits loaded; -1 when no code of the table matches.
inline int decodeSymbol(const HuffmanTable& table, BitReader& bits)
{
    const unsigned entry = table.fast[std::size_t(bits.buffer >> (64 - lookupBits))];
    if (entry) {
        bits.take(int(entry >> 8));
        return int(entry & 0xff);
    }
    const auto top = int(bits.buffer >> 48);
    for (int length = lookupBits + 1; length <= 16; ++length) {
        const int code = top >> (16 - length);
        if (code <= table.maxCode[std::size_t(length)]) {
            bits.take(length);
            return table.symbols[std::size_t(code + table.symbolOffset[std::size_t(length)])];
        }
    }
    return -1;
}

struct Slot {
    int component = 0; // in the frame
    int inScan = 0;    // in the scan
    int column = 0;    // block offset inside the MCU
    int row = 0;
};

enum class Kind { dcFirst, dcRefine, acFirst, acRefine };

struct Scan {
    Kind kind = Kind::dcFirst;
    int count = 0;                            // components
    std::array<int, maxComponents> components{}; // frame indices, in frame order
    std::array<int, maxComponents> tables{};     // built tables: DC per component, or the AC one
    int ss = 0;
    int se = 0;
    int al = 0;
    int restartInterval = 0;
    std::size_t begin = 0; // its coded bytes in the file
    std::size_t end = 0;   // the marker after them
    std::vector<std::size_t> restarts; // where its restart markers stand in the file
    // The MCU: one block of one component, or the blocks of several interleaved.
    std::array<Slot, maxBlocksPerMcu> slots{};
    int blocksPerMcu = 1;
    int mcusAcross = 0;
    int mcusDown = 0;
    int mcuCount() const { return mcusAcross * mcusDown; }
    bool interleaved() const { return count > 1; }
    // Earlier scans whose blocks of a component must be read first. (scan, component)
    std::vector<std::pair<int, int>> after;
    // Its pieces of work, [firstItem, firstItem + items).
    int firstItem = 0;
    int items = 1;
};

struct Parsed {
    JpegCoefficients frame;
    std::array<int, maxComponents> blocksAcross{}; // as a scan of the component alone codes it
    std::array<int, maxComponents> blocksDown{};
    int mcusAcross = 0; // of the frame's interleaved scans
    int mcusDown = 0;
    std::vector<HuffmanTable> tables;
    std::vector<Scan> scans;
    // Per scan and component, every earlier scan its waits cover, directly or through another.
    std::vector<std::array<std::bitset<maxScans>, maxComponents>> covered;
};

bool readFrame(Parsed& parsed, const uint8_t* at, std::size_t length, int64_t maximumPixels)
{
    if (length < 6)
        return false;
    JpegCoefficients& out = parsed.frame;
    out.precision = at[0];
    out.height = readWord(at + 1);
    out.width = readWord(at + 3);
    const int count = at[5];
    // libjpeg takes no larger dimension; a height of 0 is deferred to a marker it does not read.
    constexpr int largest = 65500;
    if (out.precision != 8 || out.height == 0 || out.width == 0 || out.width > largest || out.height > largest
        || count < 1 || count > maxComponents || length != std::size_t(6 + 3 * count)
        || int64_t(out.width) * out.height > maximumPixels) {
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
        for (const JpegComponentBlocks& other : out.components)
            if (other.id == component.id)
                return false;
        out.components.push_back(component);
    }
    const int maxH = out.maxHorizontalSampling();
    const int maxV = out.maxVerticalSampling();
    parsed.mcusAcross = (out.width + 8 * maxH - 1) / (8 * maxH);
    parsed.mcusDown = (out.height + 8 * maxV - 1) / (8 * maxV);
    for (std::size_t c = 0; c < out.components.size(); ++c) {
        JpegComponentBlocks& component = out.components[c];
        parsed.blocksAcross[c] = int((int64_t(out.width) * component.horizontalSampling + 8 * maxH - 1) / (8 * maxH));
        parsed.blocksDown[c] = int((int64_t(out.height) * component.verticalSampling + 8 * maxV - 1) / (8 * maxV));
        // A lone component is coded block by block; several are stored in whole MCUs.
        component.widthInBlocks = count == 1 ? parsed.blocksAcross[c] : parsed.mcusAcross * component.horizontalSampling;
        component.heightInBlocks = count == 1 ? parsed.blocksDown[c] : parsed.mcusDown * component.verticalSampling;
    }
    return true;
}

bool readQuantTables(JpegCoefficients& frame, const uint8_t* at, std::size_t length)
{
    while (length > 0) {
        const int precision = at[0] >> 4;
        const int id = at[0] & 15;
        const std::size_t bytes = 1 + 64 * std::size_t(precision + 1);
        if (precision > 1 || id > 3 || bytes > length)
            return false;
        auto& table = frame.quantTables[std::size_t(id)];
        for (int i = 0; i < 64; ++i)
            table[naturalOrder[std::size_t(i)]] = uint16_t(precision ? readWord(at + 1 + 2 * i) : at[1 + i]);
        frame.quantTablePresent[std::size_t(id)] = true;
        at += bytes;
        length -= bytes;
    }
    return true;
}

using Definitions = std::array<std::array<std::optional<TableDefinition>, 4>, 2>; // DC, AC

bool readHuffmanTables(Definitions& definitions, const uint8_t* at, std::size_t length)
{
    while (length > 0) {
        if (length < 17)
            return false;
        const int tableClass = at[0] >> 4;
        const int id = at[0] & 15;
        TableDefinition definition;
        int total = 0;
        for (std::size_t i = 0; i < 16; ++i)
            total += definition.counts[i] = at[1 + i];
        if (tableClass > 1 || id > 3 || total > 256 || std::size_t(17 + total) > length || !isPrefixCode(definition.counts))
            return false;
        std::copy(at + 17, at + 17 + total, definition.symbols.begin());
        // A DC symbol is a count of value bits, 15 at most.
        if (tableClass == 0 && std::any_of(at + 17, at + 17 + total, [](uint8_t symbol) { return symbol > 15; }))
            return false;
        definitions[std::size_t(tableClass)][std::size_t(id)] = definition;
        at += 17 + total;
        length -= std::size_t(17 + total);
    }
    return true;
}

// The scan header, checked as libjpeg checks it; a progression libjpeg would warn about
// (a band refined before it was first coded, or by another number of bits) is refused too.
bool readScanHeader(Parsed& parsed, Scan& scan, Definitions& definitions,
                    std::array<std::array<int8_t, 64>, maxComponents>& coefficientBits, const uint8_t* at,
                    std::size_t length)
{
    const auto& components = parsed.frame.components;
    const int count = at[0];
    if (count < 1 || count > int(components.size()) || length != std::size_t(4 + 2 * count))
        return false;
    scan.count = count;
    std::array<int, maxComponents> dcSelector{};
    std::array<int, maxComponents> acSelector{};
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = at + 1 + 2 * i;
        const auto found = std::find_if(components.begin(), components.end(),
                                        [&](const JpegComponentBlocks& component) { return component.id == c[0]; });
        const int index = int(found - components.begin());
        // Components in frame order, each once.
        if (found == components.end() || (i > 0 && index <= scan.components[std::size_t(i - 1)]))
            return false;
        scan.components[std::size_t(i)] = index;
        dcSelector[std::size_t(i)] = c[1] >> 4;
        acSelector[std::size_t(i)] = c[1] & 15;
        if (dcSelector[std::size_t(i)] > 3 || acSelector[std::size_t(i)] > 3)
            return false;
    }
    const uint8_t* selection = at + 1 + 2 * count;
    scan.ss = selection[0];
    scan.se = selection[1];
    const int ah = selection[2] >> 4;
    scan.al = selection[2] & 15;
    const bool dc = scan.ss == 0;
    if ((dc && scan.se != 0) || (!dc && (scan.se < scan.ss || scan.se > 63 || count != 1)) || (ah != 0 && scan.al != ah - 1)
        || scan.al > 13) {
        return false;
    }
    scan.kind = dc ? (ah ? Kind::dcRefine : Kind::dcFirst) : (ah ? Kind::acRefine : Kind::acFirst);
    for (int i = 0; i < count; ++i) {
        const int c = scan.components[std::size_t(i)];
        auto& bits = coefficientBits[std::size_t(c)];
        if (!dc && bits[0] < 0)
            return false;
        for (int k = scan.ss; k <= scan.se; ++k) {
            if (ah != std::max<int>(bits[std::size_t(k)], 0))
                return false;
            bits[std::size_t(k)] = int8_t(scan.al);
        }
        if (!parsed.frame.quantTablePresent[std::size_t(components[std::size_t(c)].quantTable)])
            return false;
        // The table this scan reads, built once for every scan until it is redefined.
        if (scan.kind == Kind::dcFirst || scan.kind == Kind::acFirst || scan.kind == Kind::acRefine) {
            std::optional<TableDefinition>& definition
                = dc ? definitions[0][std::size_t(dcSelector[std::size_t(i)])] : definitions[1][std::size_t(acSelector[std::size_t(i)])];
            if (!definition)
                return false;
            if (definition->built < 0) {
                definition->built = int(parsed.tables.size());
                parsed.tables.push_back(build(*definition));
            }
            scan.tables[std::size_t(i)] = definition->built;
        }
    }

    if (scan.interleaved()) {
        scan.mcusAcross = parsed.mcusAcross;
        scan.mcusDown = parsed.mcusDown;
        scan.blocksPerMcu = 0;
        for (int i = 0; i < count; ++i) {
            const int c = scan.components[std::size_t(i)];
            const JpegComponentBlocks& component = components[std::size_t(c)];
            for (int row = 0; row < component.verticalSampling; ++row)
                for (int column = 0; column < component.horizontalSampling; ++column) {
                    if (scan.blocksPerMcu == maxBlocksPerMcu)
                        return false;
                    scan.slots[std::size_t(scan.blocksPerMcu++)] = {c, i, column, row};
                }
        }
    } else {
        const int c = scan.components[0];
        scan.mcusAcross = parsed.blocksAcross[std::size_t(c)];
        scan.mcusDown = parsed.blocksDown[std::size_t(c)];
        scan.blocksPerMcu = 1;
        scan.slots[0] = {c, 0, 0, 0};
    }

    // A refinement of the AC reads whole blocks of its component (which coefficients are not
    // zero yet), so it is kept apart from every other scan of that component, not only from
    // those of its band. Of those, only the scans no other of them has waited for are kept: one
    // after a long chain of refinements would otherwise check every link of it on every row.
    std::array<std::bitset<maxScans>, maxComponents> covered;
    for (int i = 0; i < count; ++i) {
        const int c = scan.components[std::size_t(i)];
        std::vector<int> direct;
        for (int other = 0; other < int(parsed.scans.size()); ++other) {
            const Scan& earlier = parsed.scans[std::size_t(other)];
            if ((earlier.ss > scan.se || scan.ss > earlier.se) && earlier.kind != Kind::acRefine && scan.kind != Kind::acRefine)
                continue;
            if (std::find(earlier.components.begin(), earlier.components.begin() + earlier.count, c)
                == earlier.components.begin() + earlier.count)
                continue;
            direct.push_back(other);
            covered[std::size_t(c)] |= parsed.covered[std::size_t(other)][std::size_t(c)];
        }
        for (const int other : direct)
            if (!covered[std::size_t(c)][std::size_t(other)])
                scan.after.emplace_back(other, c);
        for (const int other : direct)
            covered[std::size_t(c)].set(std::size_t(other));
    }
    parsed.covered.push_back(covered);
    return true;
}

// The coded data after a scan header: where it ends and where its restart markers are. Only
// stuffed zeros and restart markers, numbered in turn and as many as the interval makes, may
// follow an FF inside it; fill bytes there are refused, as is a file that ends inside it.
bool findCodedData(std::span<const uint8_t> jpeg, Scan& scan)
{
    const uint8_t* data = jpeg.data();
    const std::size_t size = jpeg.size();
    std::size_t at = scan.begin;
    for (;;) {
        const void* found = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
        if (!found)
            return false;
        const auto ff = std::size_t(static_cast<const uint8_t*>(found) - data);
        if (ff + 1 >= size)
            return false;
        const uint8_t next = data[ff + 1];
        if (next == 0x00) {
            at = ff + 2;
        } else if (next >= 0xD0 && next <= 0xD7) {
            if (scan.restartInterval == 0 || std::size_t(next - 0xD0) != scan.restarts.size() % 8)
                return false;
            scan.restarts.push_back(ff);
            at = ff + 2;
        } else if (next == 0xFF) {
            return false;
        } else {
            scan.end = ff;
            break;
        }
    }
    const std::size_t intervals
        = scan.restartInterval ? std::size_t((scan.mcuCount() + scan.restartInterval - 1) / scan.restartInterval) : 1;
    return scan.restarts.size() + 1 == intervals;
}

std::optional<Parsed> parse(std::span<const uint8_t> jpeg, int64_t maximumPixels)
{
    const uint8_t* data = jpeg.data();
    const std::size_t size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    Parsed parsed;
    bool framed = false;
    Definitions definitions;
    int restartInterval = 0;
    std::array<std::array<int8_t, 64>, maxComponents> coefficientBits;
    for (auto& bits : coefficientBits)
        bits.fill(-1);
    std::size_t at = 2;
    for (;;) {
        if (at >= size || data[at] != 0xFF)
            return std::nullopt;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return std::nullopt;
        const int marker = data[at++];
        if (marker == 0xD9) {
            if (parsed.scans.empty())
                return std::nullopt;
            break;
        }
        // Markers without a length: a second start, stray restarts.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0 || at + 2 > size)
            return std::nullopt;
        const std::size_t length = std::size_t(readWord(data + at));
        if (length < 2 || at + length > size)
            return std::nullopt;
        const uint8_t* body = data + at + 2;
        const std::size_t bodyLength = length - 2;
        at += length;
        const bool scanned = !parsed.scans.empty();
        switch (marker) {
        case 0xC2: // progressive, Huffman-coded
            if (framed || !readFrame(parsed, body, bodyLength, maximumPixels))
                return std::nullopt;
            framed = true;
            break;
        case 0xC4:
            if (!readHuffmanTables(definitions, body, bodyLength))
                return std::nullopt;
            break;
        case 0xDB:
            // libjpeg keeps the tables it last read, which a scan of another component may
            // already have used: not this decoder's to untangle.
            if (scanned || !readQuantTables(parsed.frame, body, bodyLength))
                return std::nullopt;
            break;
        case 0xDD:
            if (bodyLength != 2)
                return std::nullopt;
            restartInterval = readWord(body);
            break;
        case 0xDA: {
            if (!framed || bodyLength < 1 || parsed.scans.size() == maxScans)
                return std::nullopt;
            Scan scan;
            scan.restartInterval = restartInterval;
            scan.begin = at;
            if (!readScanHeader(parsed, scan, definitions, coefficientBits, body, bodyLength) || !findCodedData(jpeg, scan))
                return std::nullopt;
            at = scan.end;
            parsed.scans.push_back(std::move(scan));
            break;
        }
        default:
            // Comments and application data are skipped, but for a JFIF or Adobe segment after a
            // scan, which libjpeg reads again. Every other frame type is not this decoder's, and
            // reserved markers are damage.
            if (marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF && !(scanned && (marker == 0xE0 || marker == 0xEE))))
                break;
            return std::nullopt;
        }
    }

    // Every component has its DC coded, a bit per block at least: a frame of more blocks than
    // the bytes of its DC scans can hold is refused before anything is allocated for it.
    uint64_t dcBlocks = 0;
    uint64_t dcBits = 0;
    std::array<bool, maxComponents> hasDc{};
    for (const Scan& scan : parsed.scans) {
        if (scan.kind != Kind::dcFirst)
            continue;
        dcBlocks += uint64_t(scan.mcuCount()) * uint64_t(scan.blocksPerMcu);
        dcBits += uint64_t(scan.end - scan.begin) * 8;
        for (int i = 0; i < scan.count; ++i)
            hasDc[std::size_t(scan.components[std::size_t(i)])] = true;
    }
    for (std::size_t c = 0; c < parsed.frame.components.size(); ++c)
        if (!hasDc[c])
            return std::nullopt;
    if (dcBlocks > dcBits)
        return std::nullopt;
    return parsed;
}

int workers()
{
    return std::max(1, QThread::idealThreadCount());
}

// A piece of work: a scan's restart intervals [firstMcu, endMcu), or the whole scan.
struct Item {
    int scan = 0;
    int firstMcu = 0;
    int endMcu = 0;
    std::size_t rawBegin = 0; // its coded bytes in the file
    std::size_t rawEnd = 0;
};

// Shared by the pieces of one decode: each publishes how many of its MCUs it has decoded, and
// when it is over (done, or failed), all of them.
struct Progress {
    explicit Progress(std::size_t items)
        : done(new std::atomic<int>[items])
    {
        for (std::size_t i = 0; i < items; ++i)
            done[i].store(0, std::memory_order_relaxed);
    }
    std::unique_ptr<std::atomic<int>[]> done;
    std::atomic<bool> failed{false};

    void publish(int item, int mcus)
    {
        done[std::size_t(item)].store(mcus, std::memory_order_release);
        done[std::size_t(item)].notify_all();
    }
    // Until the item has decoded `mcus` of its MCUs; false once any piece failed.
    bool waitFor(int item, int mcus)
    {
        std::atomic<int>& counter = done[std::size_t(item)];
        for (int seen = counter.load(std::memory_order_acquire); seen < mcus; seen = counter.load(std::memory_order_acquire))
            counter.wait(seen, std::memory_order_acquire);
        return !failed.load(std::memory_order_relaxed);
    }
};

struct Decoding {
    const Parsed& parsed;
    std::span<const uint8_t> jpeg;
    JpegCoefficients& out;
    std::vector<Item> items;
    Progress progress;
};

// Until every earlier scan this one depends on has decoded the rows of blocks that MCU row `row`
// of `scan` touches. Pieces wait only for pieces listed before them, which every thread takes
// in order, so the earliest unfinished piece always runs. `finished` counts, per scan waited
// for, its leading pieces already seen to the end, which later rows need not look at again.
bool waitForRow(Decoding& decoding, const Scan& scan, int row, std::vector<int>& finished)
{
    const Parsed& parsed = decoding.parsed;
    for (std::size_t d = 0; d < scan.after.size(); ++d) {
        const auto& [other, component] = scan.after[d];
        const Scan& earlier = parsed.scans[std::size_t(other)];
        const int v = parsed.frame.components[std::size_t(component)].verticalSampling;
        // Rows of the component's blocks needed, then MCUs of the earlier scan that cover them.
        const int64_t rows = scan.interleaved() ? int64_t(row + 1) * v : row + 1;
        const int64_t mcuRows = earlier.interleaved() ? (rows + v - 1) / v : rows;
        const auto needed = int(std::min<int64_t>(mcuRows * earlier.mcusAcross, earlier.mcuCount()));
        for (int i = earlier.firstItem + finished[d]; i < earlier.firstItem + earlier.items; ++i) {
            const Item& item = decoding.items[std::size_t(i)];
            if (item.firstMcu >= needed)
                break;
            const int mcus = std::min(needed, item.endMcu) - item.firstMcu;
            if (!decoding.progress.waitFor(i, mcus))
                return false;
            if (mcus < item.endMcu - item.firstMcu)
                break;
            ++finished[d];
        }
    }
    return true;
}

struct State {
    std::array<int, maxComponents> dc{};
    int endOfBandRun = 0;
};

// Each decodes one block from the bits, as libjpeg does; false where libjpeg would warn or
// write outside the band.
bool decodeDcFirst(const HuffmanTable& table, int al, BitReader& bits, int& predictor, int16_t* block)
{
    bits.refill();
    const int size = decodeSymbol(table, bits);
    if (size < 0)
        return false;
    const int difference = size ? extend(bits.take(size), size) : 0;
    const int64_t value = int64_t(predictor) + difference;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    predictor = int(value);
    block[0] = int16_t(uint32_t(predictor) << al);
    return true;
}

bool decodeAcFirst(const HuffmanTable& table, const Scan& scan, BitReader& bits, int& run, int16_t* block)
{
    if (run > 0) {
        --run;
        return true;
    }
    for (int k = scan.ss; k <= scan.se; ++k) {
        bits.refill();
        const int symbol = decodeSymbol(table, bits);
        if (symbol < 0)
            return false;
        const int zeros = symbol >> 4;
        const int size = symbol & 15;
        if (size) {
            k += zeros;
            if (k > scan.se)
                return false;
            block[naturalOrder[std::size_t(k)]] = int16_t(uint32_t(extend(bits.take(size), size)) << scan.al);
        } else if (zeros == 15) {
            k += 15;
        } else {
            run = (1 << zeros) - 1;
            if (zeros)
                run += bits.take(zeros);
            break;
        }
    }
    return true;
}

// Which natural positions each byte of a block's mask of natural positions stands for, as bits of
// coded (zigzag) positions.
struct ZigzagMasks {
    std::array<std::array<uint64_t, 256>, 8> ofByte{};
    constexpr ZigzagMasks()
    {
        std::array<int, 64> coded{};
        for (int k = 0; k < 64; ++k)
            coded[naturalOrder[std::size_t(k)]] = k;
        for (int byte = 0; byte < 8; ++byte)
            for (int bits = 0; bits < 256; ++bits)
                for (int bit = 0; bit < 8; ++bit)
                    if (bits & (1 << bit))
                        ofByte[std::size_t(byte)][std::size_t(bits)] |= uint64_t(1) << coded[std::size_t(byte * 8 + bit)];
    }
};
constexpr ZigzagMasks zigzagMasks;

// The coefficients of a block that are not zero, as bits of their coded positions.
inline uint64_t nonZeroCoefficients(const int16_t* block)
{
    uint64_t natural = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i)), zero);
        const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8)), zero);
        natural |= uint64_t(~unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xFFFF) << i;
    }
#else
    for (int i = 0; i < 64; ++i)
        natural |= uint64_t(block[i] != 0) << i;
#endif
    uint64_t coded = 0;
    for (std::size_t byte = 0; byte < 8; ++byte)
        coded |= zigzagMasks.ofByte[byte][(natural >> (8 * byte)) & 0xFF];
    return coded;
}

// Coded positions from k on (k up to 64).
inline uint64_t from(int k)
{
    return k < 64 ? ~uint64_t(0) << k : 0;
}

// A correction bit for each coefficient of `which`, in coded order: a coefficient whose bit is
// set gains `bit` in magnitude, unless it has it already.
inline void correct(BitReader& bits, int16_t* block, uint64_t which, int bit)
{
    while (which) {
        bits.refill();
        for (int n = 0; n < 56 && which; ++n) {
            int16_t& coefficient = block[naturalOrder[std::size_t(__builtin_ctzll(which))]];
            which &= which - 1;
            const bool gains = int64_t(bits.buffer) < 0 && (coefficient & bit) == 0;
            bits.buffer <<= 1;
            --bits.count;
            coefficient = int16_t(coefficient + (gains ? (coefficient >= 0 ? bit : -bit) : 0));
        }
    }
}

// Per byte value: how many bits it has set, and where its n-th set bit is.
struct BitSelection {
    std::array<uint8_t, 256> count{};
    std::array<std::array<uint8_t, 8>, 256> position{};
    constexpr BitSelection()
    {
        for (int value = 0; value < 256; ++value)
            for (int bit = 0; bit < 8; ++bit)
                if (value & (1 << bit))
                    position[std::size_t(value)][count[std::size_t(value)]++] = uint8_t(bit);
    }
};
constexpr BitSelection bitSelection;

// The position of the set bit of `bits` that has `before` set bits below it; 64 when there is none.
inline int nthSetBit(uint64_t bits, int before)
{
    for (int base = 0; base < 64; base += 8, bits >>= 8) {
        const auto byte = std::size_t(bits & 0xFF);
        const int count = bitSelection.count[byte];
        if (before < count)
            return base + bitSelection.position[byte][std::size_t(before)];
        before -= count;
    }
    return 64;
}

bool decodeAcRefine(const HuffmanTable& table, const Scan& scan, BitReader& bits, int& run, int16_t* block)
{
    const int bit = 1 << scan.al;
    // The band's coefficients already non-zero: each takes a correction bit where the coding
    // passes it.
    const uint64_t band = from(scan.ss) & ~from(scan.se + 1);
    const uint64_t nonZero = nonZeroCoefficients(block) & band;
    int k = scan.ss;
    if (run == 0) {
        for (; k <= scan.se; ++k) {
            bits.refill();
            const int symbol = decodeSymbol(table, bits);
            if (symbol < 0)
                return false;
            const int zeros = symbol >> 4;
            int value = 0;
            if (symbol & 15) {
                if ((symbol & 15) != 1)
                    return false; // libjpeg warns and reads it as a 1-bit value
                value = bits.take(1) ? bit : -bit;
            } else if (zeros != 15) {
                run = 1 << zeros;
                if (zeros)
                    run += bits.take(zeros);
                break;
            }
            // Past the coefficients already non-zero, each with its correction bit, and `zeros`
            // zero ones, to the one that becomes non-zero (past the band when there is none).
            const int target = std::min(k + nthSetBit((~nonZero & band) >> k, zeros), scan.se + 1);
            correct(bits, block, nonZero & from(k) & ~from(target), bit);
            k = target;
            if (value) {
                if (k > scan.se)
                    return false;
                block[naturalOrder[std::size_t(k)]] = int16_t(value);
            }
        }
    }
    if (run > 0) {
        correct(bits, block, nonZero & from(k), bit);
        --run;
    }
    return true;
}

// The piece's coded bytes without the stuffing, and where each of its restart intervals ends in
// them. The scan's parse found only stuffed zeros and restart markers after an FF here.
void unstuff(const uint8_t* data, std::size_t begin, std::size_t end, uint8_t* out, std::vector<std::size_t>& ends)
{
    std::size_t written = 0;
    for (std::size_t at = begin; at < end;) {
        const void* found = std::memchr(data + at, 0xFF, end - at);
        const std::size_t ff = found ? std::size_t(static_cast<const uint8_t*>(found) - data) : end;
        std::memcpy(out + written, data + at, ff - at);
        written += ff - at;
        if (ff == end)
            break;
        if (data[ff + 1] == 0x00)
            out[written++] = 0xFF;
        else
            ends.push_back(written);
        at = ff + 2;
    }
    ends.push_back(written);
    std::memset(out + written, 0, padding);
}

// A segment ends with fewer than 8 bits of padding; libjpeg warns about whole bytes more.
bool endsCleanly(const BitReader& bits, std::size_t endByte)
{
    const uint64_t position = bits.position();
    const uint64_t end = uint64_t(endByte) * 8;
    return position <= end && end - position < 8;
}

bool decodeItem(Decoding& decoding, int index)
{
    const Item& item = decoding.items[std::size_t(index)];
    const Scan& scan = decoding.parsed.scans[std::size_t(item.scan)];
    const auto& tables = decoding.parsed.tables;
    std::vector<std::size_t> ends;
    const std::unique_ptr<uint8_t[]> bytes(new uint8_t[item.rawEnd - item.rawBegin + padding]);
    unstuff(decoding.jpeg.data(), item.rawBegin, item.rawEnd, bytes.get(), ends);

    BitReader bits;
    bits.start(bytes.get(), 0);
    std::size_t segment = 0;
    State state;
    auto& components = decoding.out.components;
    int row = -1;
    std::vector<int> finished(scan.after.size());
    for (int mcu = item.firstMcu; mcu < item.endMcu; ++mcu) {
        if (mcu != item.firstMcu && scan.restartInterval && mcu % scan.restartInterval == 0) {
            if (!endsCleanly(bits, ends[segment]))
                return false;
            bits.start(bytes.get(), ends[segment++]);
            state = State{};
        }
        const int mcuRow = mcu / scan.mcusAcross;
        const int mcuColumn = mcu % scan.mcusAcross;
        if (mcuRow != row) {
            decoding.progress.publish(index, mcu - item.firstMcu);
            row = mcuRow;
            if (!waitForRow(decoding, scan, row, finished))
                return false;
        }
        for (int b = 0; b < scan.blocksPerMcu; ++b) {
            const Slot& slot = scan.slots[std::size_t(b)];
            JpegComponentBlocks& component = components[std::size_t(slot.component)];
            int16_t* block = scan.interleaved()
                ? component.block(mcuColumn * component.horizontalSampling + slot.column,
                                  mcuRow * component.verticalSampling + slot.row)
                : component.block(mcuColumn, mcuRow);
            bool decoded = true;
            switch (scan.kind) {
            case Kind::dcFirst:
                decoded = decodeDcFirst(tables[std::size_t(scan.tables[std::size_t(slot.inScan)])], scan.al, bits,
                                        state.dc[std::size_t(slot.inScan)], block);
                break;
            case Kind::dcRefine:
                if (bits.takeBit())
                    block[0] = int16_t(block[0] | (1 << scan.al));
                break;
            case Kind::acFirst:
                decoded = decodeAcFirst(tables[std::size_t(scan.tables[0])], scan, bits, state.endOfBandRun, block);
                break;
            case Kind::acRefine:
                decoded = decodeAcRefine(tables[std::size_t(scan.tables[0])], scan, bits, state.endOfBandRun, block);
                break;
            }
            if (!decoded)
                return false;
        }
        // Past the end, the block read the zeros after the data, where libjpeg warns.
        if (bits.position() > uint64_t(ends[segment]) * 8)
            return false;
    }
    return endsCleanly(bits, ends[segment]) && segment + 1 == ends.size();
}

// The pieces: every scan on its own, and one with restart markers cut at them into a few pieces
// per core. In the file's order of scans, so a piece waits only for those before it.
std::vector<Item> itemsOf(Parsed& parsed)
{
    std::vector<Item> items;
    for (int s = 0; s < int(parsed.scans.size()); ++s) {
        Scan& scan = parsed.scans[std::size_t(s)];
        scan.firstItem = int(items.size());
        const int intervals = int(scan.restarts.size()) + 1;
        scan.items = std::min(intervals, workers() * 2);
        for (int i = 0; i < scan.items; ++i) {
            const int first = int(int64_t(intervals) * i / scan.items);
            const int last = int(int64_t(intervals) * (i + 1) / scan.items);
            Item item;
            item.scan = s;
            item.firstMcu = scan.restartInterval ? first * scan.restartInterval : 0;
            item.endMcu = scan.restartInterval ? std::min(last * scan.restartInterval, scan.mcuCount()) : scan.mcuCount();
            item.rawBegin = first == 0 ? scan.begin : scan.restarts[std::size_t(first - 1)] + 2;
            item.rawEnd = last == intervals ? scan.end : scan.restarts[std::size_t(last - 1)];
            items.push_back(item);
        }
    }
    return items;
}

} // namespace

std::optional<JpegCoefficients> decode(std::span<const uint8_t> jpeg, int64_t maximumPixels)
{
    try {
        std::optional<Parsed> parsed = parse(jpeg, maximumPixels);
        if (!parsed)
            return std::nullopt;
        std::vector<Item> items = itemsOf(*parsed);
        JpegCoefficients out = parsed->frame;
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
        if (!allocated)
            return std::nullopt;

        const int count = int(items.size());
        Decoding decoding{*parsed, jpeg, out, std::move(items), Progress(std::size_t(count))};
        parallelFor(count, [&](int i) {
            bool decoded = false;
            if (!decoding.progress.failed.load(std::memory_order_relaxed)) {
                try {
                    decoded = decodeItem(decoding, i);
                } catch (const std::bad_alloc&) {
                }
            }
            if (!decoded)
                decoding.progress.failed.store(true, std::memory_order_relaxed);
            // Over either way: whoever waits for it goes on, or sees the failure.
            decoding.progress.publish(i, INT_MAX);
        });
        if (decoding.progress.failed.load())
            return std::nullopt;
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace quillet::JpegProgressiveDecoder
