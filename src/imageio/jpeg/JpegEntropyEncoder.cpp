// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/jpeg/JpegEntropyEncoder.h"

#include "platform/ParallelFor.h"

#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillet::JpegEntropyEncoder {

namespace {

constexpr const std::array<uint8_t, 64>& zigzag = jpegNaturalOrder;

// What the DCT of 8-bit samples can produce; anything wider came from damaged data, and a
// baseline decoder's tables have no symbol for it.
constexpr int largestDcCategory = 11;
constexpr int largestAcCategory = 10;

constexpr uint8_t endOfBlock = 0x00;
constexpr uint8_t sixteenZeros = 0xF0;

// Restart intervals are counted in 16 bits.
constexpr int largestInterval = 65535;

// Where a turn takes a block, seen from the result: the block written at (x, y) is the stored
// one at (y, x) when the turn transposes, its column then counted from the right and its row
// from the bottom as the flags say. Inside the block the same holds for its pixels.
struct BlockMapping {
    bool transposes;
    bool reversesColumns;
    bool reversesRows;
};

BlockMapping mappingOf(ImageOrientation orientation)
{
    // Indexed by clockwise turns; a mirror after the turn undoes its reversal of columns.
    static constexpr BlockMapping unmirrored[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    static constexpr BlockMapping mirrored[] = {
        {false, true, false}, {true, false, false}, {false, false, true}, {true, true, true}};
    const int turns = ((orientation.clockwiseTurns % 4) + 4) % 4;
    return orientation.mirrored ? mirrored[turns] : unmirrored[turns];
}

struct ScanComponent {
    const JpegComponentBlocks* blocks; // as stored
    int horizontalSampling;            // as written
    int verticalSampling;
    int horizontal; // blocks per MCU across and down as written: 1 × 1 when the scan is not interleaved
    int vertical;
    int storedColumns; // the stored blocks the scan codes, padding included
    int storedRows;
    int table; // Huffman tables: the first component has its own, the others share the second
};

struct Scan {
    int width = 0; // as written
    int height = 0;
    std::array<std::array<uint16_t, 64>, 4> quantTables{};
    std::vector<ScanComponent> components;
    BlockMapping mapping{};
    // The k-th coefficient written, in zigzag order, is stored coefficient from[k] times sign[k]:
    // reversing a block's columns negates its odd horizontal frequencies, its rows the odd vertical.
    std::array<uint8_t, 64> from{};
    std::array<int16_t, 64> sign{};
    // Which written coefficients are set, from which stored ones are: the bits, in zigzag order,
    // of a block's nonzero stored coefficients row by row (eight bits a row, one table each).
    std::array<std::array<uint64_t, 256>, 8> writtenBits{};
    int mcusPerRow = 0; // as written
    int mcuRows = 0;
    int tableCount = 1;

    const int16_t* storedBlock(const ScanComponent& component, int column, int row) const
    {
        int storedColumn = mapping.transposes ? row : column;
        int storedRow = mapping.transposes ? column : row;
        if (mapping.reversesColumns)
            storedColumn = component.storedColumns - 1 - storedColumn;
        if (mapping.reversesRows)
            storedRow = component.storedRows - 1 - storedRow;
        return component.blocks->block(storedColumn, storedRow);
    }
};

std::optional<Scan> scanOf(const JpegCoefficients& blocks, ImageOrientation orientation)
{
    const std::size_t count = blocks.components.size();
    if (blocks.precision != 8 || count < 1 || count > 4 || blocks.width < 1 || blocks.width > 65535
        || blocks.height < 1 || blocks.height > 65535) {
        return std::nullopt;
    }
    Scan scan;
    scan.mapping = mappingOf(orientation);
    const BlockMapping& mapping = scan.mapping;
    // A partial MCU at the right or bottom edge cannot become the first column or row: its
    // padding would show, and trimming it would lose pixels.
    if ((mapping.reversesColumns && blocks.width % blocks.mcuWidth() != 0)
        || (mapping.reversesRows && blocks.height % blocks.mcuHeight() != 0)) {
        return std::nullopt;
    }
    const int storedMcusPerRow = (blocks.width + blocks.mcuWidth() - 1) / blocks.mcuWidth();
    const int storedMcuRows = (blocks.height + blocks.mcuHeight() - 1) / blocks.mcuHeight();
    scan.width = mapping.transposes ? blocks.height : blocks.width;
    scan.height = mapping.transposes ? blocks.width : blocks.height;
    scan.mcusPerRow = mapping.transposes ? storedMcuRows : storedMcusPerRow;
    scan.mcuRows = mapping.transposes ? storedMcusPerRow : storedMcuRows;
    scan.tableCount = count > 1 ? 2 : 1;
    int blocksPerMcu = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const JpegComponentBlocks& component = blocks.components[i];
        if (component.horizontalSampling < 1 || component.horizontalSampling > 4 || component.verticalSampling < 1
            || component.verticalSampling > 4 || component.id < 0 || component.id > 255
            || component.quantTable < 0 || component.quantTable > 3
            || !blocks.quantTablePresent[std::size_t(component.quantTable)]) {
            return std::nullopt;
        }
        ScanComponent written;
        written.blocks = &component;
        written.horizontalSampling = mapping.transposes ? component.verticalSampling : component.horizontalSampling;
        written.verticalSampling = mapping.transposes ? component.horizontalSampling : component.verticalSampling;
        written.horizontal = count > 1 ? written.horizontalSampling : 1;
        written.vertical = count > 1 ? written.verticalSampling : 1;
        written.storedColumns = storedMcusPerRow * (count > 1 ? component.horizontalSampling : 1);
        written.storedRows = storedMcuRows * (count > 1 ? component.verticalSampling : 1);
        written.table = i == 0 ? 0 : 1;
        blocksPerMcu += written.horizontal * written.vertical;
        if (component.widthInBlocks < written.storedColumns || component.heightInBlocks < written.storedRows
            || component.coefficients.size() < std::size_t(component.widthInBlocks) * component.heightInBlocks * 64) {
            return std::nullopt;
        }
        scan.components.push_back(written);
    }
    if (blocksPerMcu > 10)
        return std::nullopt;

    // A transposed block's frequencies are transposed, so are the steps that quantised them.
    for (std::size_t t = 0; t < 4; ++t) {
        for (std::size_t i = 0; i < 64; ++i)
            scan.quantTables[t][i] = blocks.quantTables[t][mapping.transposes ? (i % 8) * 8 + i / 8 : i];
    }
    for (std::size_t k = 0; k < 64; ++k) {
        const int row = zigzag[k] / 8;
        const int column = zigzag[k] % 8;
        const int storedRow = mapping.transposes ? column : row;
        const int storedColumn = mapping.transposes ? row : column;
        scan.from[k] = uint8_t(storedRow * 8 + storedColumn);
        scan.sign[k] = (mapping.reversesColumns && storedColumn % 2) != (mapping.reversesRows && storedRow % 2) ? -1 : 1;
    }
    std::array<int, 64> writtenIndex{};
    for (std::size_t k = 0; k < 64; ++k)
        writtenIndex[scan.from[k]] = int(k);
    for (std::size_t row = 0; row < 8; ++row) {
        for (std::size_t set = 0; set < 256; ++set) {
            uint64_t bits = 0;
            for (std::size_t column = 0; column < 8; ++column) {
                if (set >> column & 1)
                    bits |= uint64_t(1) << writtenIndex[row * 8 + column];
            }
            scan.writtenBits[row][set] = bits;
        }
    }
    return scan;
}

// Category (bit count) of a coefficient or difference, and the bits that follow its symbol:
// the value itself when positive, its ones' complement when negative.
inline int categoryOf(int value)
{
    return std::bit_width(unsigned(value < 0 ? -value : value));
}
inline uint32_t extraBits(int value, int category)
{
    return uint32_t(value < 0 ? value - 1 : value) & ((1u << category) - 1);
}

// The nonzero coefficients of a stored block, one bit each in natural order.
inline uint64_t nonzeroStored(const int16_t* block)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    uint64_t zeros = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
        const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(first, zero), _mm_cmpeq_epi16(second, zero));
        zeros |= uint64_t(uint16_t(_mm_movemask_epi8(packed))) << (16 * i);
    }
    return ~zeros;
#else
    uint64_t nonzero = 0;
    for (int i = 0; i < 64; ++i)
        nonzero |= uint64_t(block[i] != 0) << i;
    return nonzero;
#endif
}

// Hands a block's symbols to `coder` in coding order: the DC difference, then each nonzero
// coefficient with the run of zeros before it, then the end of block unless the last one is set.
// Only the set coefficients are read through the turn: most of a block is zeros.
template <typename Coder>
inline void codeBlock(const Scan& scan, const int16_t* block, int& predictor, int table, Coder& coder)
{
    const uint64_t stored = nonzeroStored(block);
    uint64_t nonzero = 0;
    for (std::size_t row = 0; row < 8; ++row)
        nonzero |= scan.writtenBits[row][(stored >> (8 * row)) & 0xFF];
    // The DC coefficient stays where it is whatever the turn.
    const int dc = block[0];
    const int difference = dc - predictor;
    predictor = dc;
    const int dcCategory = categoryOf(difference);
    coder.dc(table, dcCategory, extraBits(difference, dcCategory));

    int last = 0;
    for (nonzero &= ~uint64_t(1); nonzero; nonzero &= nonzero - 1) {
        const int k = std::countr_zero(nonzero);
        int run = k - last - 1;
        for (; run > 15; run -= 16)
            coder.ac(table, sixteenZeros, 0, 0);
        const int value = block[scan.from[std::size_t(k)]] * scan.sign[std::size_t(k)];
        const int category = categoryOf(value);
        coder.ac(table, (run << 4) | category, category, extraBits(value, category));
        last = k;
    }
    if (last != 63)
        coder.ac(table, endOfBlock, 0, 0);
}

// One band of MCU rows, from a fresh DC prediction: what a restart interval starts with.
template <typename Coder>
void codeBand(const Scan& scan, int firstRow, int endRow, Coder& coder)
{
    std::array<int, 4> predictors{};
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = 0; column < scan.mcusPerRow; ++column) {
            for (std::size_t c = 0; c < scan.components.size(); ++c) {
                const ScanComponent& component = scan.components[c];
                for (int v = 0; v < component.vertical; ++v) {
                    for (int h = 0; h < component.horizontal; ++h) {
                        codeBlock(scan,
                                  scan.storedBlock(component, column * component.horizontal + h,
                                                   row * component.vertical + v),
                                  predictors[c], component.table, coder);
                    }
                }
            }
        }
    }
}

// Symbols seen on the rows counted; a category beyond range only ever comes from damage, which
// the writer refuses, so its symbol is not counted (it would not fit the tables' 256).
struct SymbolCounts {
    std::array<std::array<uint32_t, 256>, 2> dcCounts{};
    std::array<std::array<uint32_t, 256>, 2> acCounts{};

    void dc(int table, int category, uint32_t)
    {
        if (category <= largestDcCategory)
            ++dcCounts[std::size_t(table)][std::size_t(category)];
    }
    void ac(int table, int symbol, int category, uint32_t)
    {
        if (category <= largestAcCategory)
            ++acCounts[std::size_t(table)][std::size_t(symbol)];
    }
};

struct HuffmanTable {
    std::array<uint8_t, 17> lengthCounts{}; // codes of each length 1…16
    std::vector<uint8_t> symbols;           // by code length, then value
};

// The optimal code for these frequencies with no code longer than 16 bits and none all ones:
// Huffman's construction over the symbols plus one reserved of frequency 1, whose code (the
// longest) is dropped at the end; codes deeper than 16 are folded up a pair at a time.
HuffmanTable optimalTable(const std::array<uint64_t, 256>& frequencies)
{
    constexpr int reserved = 256;
    std::array<uint64_t, 257> frequency{};
    std::copy(frequencies.begin(), frequencies.end(), frequency.begin());
    frequency[reserved] = 1;
    std::array<int, 257> codeSize{};
    std::array<int, 257> next; // the symbols merged into one subtree, as a chain
    next.fill(-1);
    for (;;) {
        // The two least frequent subtrees; ties go to the larger symbol, so the reserved one
        // ends up deepest.
        int least = -1;
        for (int i = 0; i < 257; ++i) {
            if (frequency[std::size_t(i)] && (least < 0 || frequency[std::size_t(i)] <= frequency[std::size_t(least)]))
                least = i;
        }
        int second = -1;
        for (int i = 0; i < 257; ++i) {
            if (i != least && frequency[std::size_t(i)]
                && (second < 0 || frequency[std::size_t(i)] <= frequency[std::size_t(second)])) {
                second = i;
            }
        }
        if (second < 0)
            break;
        frequency[std::size_t(least)] += frequency[std::size_t(second)];
        frequency[std::size_t(second)] = 0;
        for (++codeSize[std::size_t(least)]; next[std::size_t(least)] >= 0;) {
            least = next[std::size_t(least)];
            ++codeSize[std::size_t(least)];
        }
        next[std::size_t(least)] = second;
        for (++codeSize[std::size_t(second)]; next[std::size_t(second)] >= 0;) {
            second = next[std::size_t(second)];
            ++codeSize[std::size_t(second)];
        }
    }

    std::array<int, 258> lengthCounts{};
    int longest = 0;
    for (const int size : codeSize) {
        if (size > 0) {
            ++lengthCounts[std::size_t(size)];
            longest = std::max(longest, size);
        }
    }
    // Two codes at the deepest length become one a level up, and a code from the deepest
    // shorter length that has one moves down to pair with the other: the total stays complete.
    for (int length = longest; length > 16; --length) {
        while (lengthCounts[std::size_t(length)] > 0) {
            int shorter = length - 2;
            while (lengthCounts[std::size_t(shorter)] == 0)
                --shorter;
            lengthCounts[std::size_t(length)] -= 2;
            lengthCounts[std::size_t(length - 1)] += 1;
            lengthCounts[std::size_t(shorter + 1)] += 2;
            lengthCounts[std::size_t(shorter)] -= 1;
        }
    }
    int deepest = 16;
    while (lengthCounts[std::size_t(deepest)] == 0)
        --deepest;
    --lengthCounts[std::size_t(deepest)];

    HuffmanTable table;
    for (int length = 1; length <= 16; ++length)
        table.lengthCounts[std::size_t(length)] = uint8_t(lengthCounts[std::size_t(length)]);
    // Lengths are handed out in order of the unlimited code sizes, so the folding above only
    // lengthens the rarest symbols.
    for (int size = 1; size <= longest; ++size) {
        for (int symbol = 0; symbol < 256; ++symbol) {
            if (codeSize[std::size_t(symbol)] == size)
                table.symbols.push_back(uint8_t(symbol));
        }
    }
    return table;
}

struct HuffmanCodes {
    std::array<uint32_t, 256> code{};
    std::array<uint8_t, 256> length{};
};

// Canonical codes: each length's codes follow the previous length's, shifted one bit.
HuffmanCodes codesOf(const HuffmanTable& table)
{
    HuffmanCodes codes;
    uint32_t code = 0;
    std::size_t k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.lengthCounts[std::size_t(length)]; ++i, ++k, ++code) {
            codes.code[table.symbols[k]] = code;
            codes.length[table.symbols[k]] = uint8_t(length);
        }
        code <<= 1;
    }
    return codes;
}

// Room for another `expected` bytes or more past `cursor`, which the returned pointer replaces.
[[gnu::noinline]] uint8_t* grown(std::vector<uint8_t>& bytes, uint8_t* cursor, std::size_t expected)
{
    const std::size_t used = std::size_t(cursor - bytes.data());
    bytes.resize(std::max(bytes.size() * 2, used + expected + 64));
    return bytes.data() + used;
}

// Huffman codes and their extra bits into bytes, a 0 stuffed after every FF so no coded byte
// reads as a marker; the band ends padded with ones. The bytes live outside the writer so that
// nothing stored through them can alias its state, which then stays in registers.
class BandWriter {
public:
    BandWriter(const std::array<HuffmanCodes, 2>& dcCodes, const std::array<HuffmanCodes, 2>& acCodes,
               std::vector<uint8_t>& bytes, std::size_t expected)
        : dcCodes(dcCodes)
        , acCodes(acCodes)
        , bytes(bytes)
    {
        // Coded bytes are about evenly spread, so one in 256 is an FF that takes a stuffed 0.
        bytes.resize(expected + expected / 128 + 64);
        cursor = bytes.data();
        end = bytes.data() + bytes.size();
    }

    [[gnu::always_inline]] void dc(int table, int category, uint32_t bits)
    {
        if (category > largestDcCategory) [[unlikely]] {
            outOfRange = true;
            return;
        }
        const HuffmanCodes& codes = dcCodes[std::size_t(table)];
        put((codes.code[std::size_t(category)] << category) | bits, codes.length[std::size_t(category)] + category);
    }
    [[gnu::always_inline]] void ac(int table, int symbol, int category, uint32_t bits)
    {
        if (category > largestAcCategory) [[unlikely]] {
            outOfRange = true;
            return;
        }
        const HuffmanCodes& codes = acCodes[std::size_t(table)];
        put((codes.code[std::size_t(symbol)] << category) | bits, codes.length[std::size_t(symbol)] + category);
    }

    void finish()
    {
        if (const int padding = (8 - pending % 8) % 8)
            put((1u << padding) - 1, padding);
        makeRoom();
        while (pending > 0) {
            pending -= 8;
            emit(uint8_t(accumulator >> pending));
        }
        bytes.resize(std::size_t(cursor - bytes.data()));
    }

    // A coefficient beyond what 8-bit samples give was met: damaged coded data.
    bool outOfRange = false;

private:
    // At most 27 bits at a time onto at most 31 pending: the accumulator never overflows.
    [[gnu::always_inline]] void put(uint32_t value, int length)
    {
        accumulator = (accumulator << length) | value;
        pending += length;
        if (pending < 32)
            return;
        pending -= 32;
        const auto word = uint32_t(accumulator >> pending);
        makeRoom();
        // Most words hold no FF byte (no zero byte in its complement) and go out whole.
        const uint32_t complement = ~word;
        if (((complement - 0x01010101u) & ~complement & 0x80808080u) == 0) {
            const uint32_t bigEndian = __builtin_bswap32(word);
            std::memcpy(cursor, &bigEndian, 4);
            cursor += 4;
            return;
        }
        emit(uint8_t(word >> 24));
        emit(uint8_t(word >> 16));
        emit(uint8_t(word >> 8));
        emit(uint8_t(word));
    }
    [[gnu::always_inline]] void emit(uint8_t byte)
    {
        *cursor++ = byte;
        if (byte == 0xFF)
            *cursor++ = 0;
    }
    // A word stuffed throughout takes 8 bytes.
    [[gnu::always_inline]] void makeRoom()
    {
        if (end - cursor < 8) [[unlikely]] {
            cursor = grown(bytes, cursor, 8);
            end = bytes.data() + bytes.size();
        }
    }

    const std::array<HuffmanCodes, 2>& dcCodes;
    const std::array<HuffmanCodes, 2>& acCodes;
    std::vector<uint8_t>& bytes;
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;
    uint64_t accumulator = 0;
    int pending = 0;
};

// The coded size before stuffing of what `counts` counted, from the code lengths.
std::size_t codedBytes(const SymbolCounts& counts, const std::array<HuffmanCodes, 2>& dcCodes,
                       const std::array<HuffmanCodes, 2>& acCodes)
{
    uint64_t bits = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        for (std::size_t s = 0; s < 256; ++s) {
            bits += uint64_t(counts.dcCounts[t][s]) * (dcCodes[t].length[s] + s);
            bits += uint64_t(counts.acCounts[t][s]) * (acCodes[t].length[s] + (s & 15));
        }
    }
    return std::size_t(bits / 8 + 1);
}

void appendWord(QByteArray& out, int value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendMarker(QByteArray& out, uint8_t marker, int length)
{
    out.append(char(0xFF));
    out.append(char(marker));
    appendWord(out, length);
}

QByteArray headers(const Scan& scan, const std::vector<QByteArrayView>& segments,
                   const std::array<HuffmanTable, 2>& dcTables, const std::array<HuffmanTable, 2>& acTables,
                   int restartInterval)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(0xD8));
    for (const QByteArrayView segment : segments)
        out.append(segment);

    std::array<bool, 4> used{};
    for (const ScanComponent& component : scan.components)
        used[std::size_t(component.blocks->quantTable)] = true;
    // A step above 255 needs 16-bit tables, which only the extended sequential frame allows.
    bool wide = false;
    for (std::size_t t = 0; t < 4; ++t) {
        for (const uint16_t step : scan.quantTables[t])
            wide |= used[t] && step > 255;
    }
    for (std::size_t t = 0; t < 4; ++t) {
        if (!used[t])
            continue;
        appendMarker(out, 0xDB, 2 + 1 + (wide ? 128 : 64));
        out.append(char((wide ? 0x10 : 0) | int(t)));
        for (const uint8_t natural : zigzag) {
            const uint16_t step = scan.quantTables[t][natural];
            if (wide)
                appendWord(out, step);
            else
                out.append(char(step));
        }
    }

    const int count = int(scan.components.size());
    appendMarker(out, wide ? 0xC1 : 0xC0, 8 + 3 * count);
    out.append(char(8));
    appendWord(out, scan.height);
    appendWord(out, scan.width);
    out.append(char(count));
    for (const ScanComponent& component : scan.components) {
        out.append(char(component.blocks->id));
        out.append(char((component.horizontalSampling << 4) | component.verticalSampling));
        out.append(char(component.blocks->quantTable));
    }

    int tableBytes = 2;
    for (int t = 0; t < scan.tableCount; ++t)
        tableBytes += 2 * 17 + int(dcTables[std::size_t(t)].symbols.size() + acTables[std::size_t(t)].symbols.size());
    appendMarker(out, 0xC4, tableBytes);
    for (int tableClass = 0; tableClass < 2; ++tableClass) {
        for (int t = 0; t < scan.tableCount; ++t) {
            const HuffmanTable& table = (tableClass == 0 ? dcTables : acTables)[std::size_t(t)];
            out.append(char((tableClass << 4) | t));
            for (int length = 1; length <= 16; ++length)
                out.append(char(table.lengthCounts[std::size_t(length)]));
            out.append(reinterpret_cast<const char*>(table.symbols.data()), qsizetype(table.symbols.size()));
        }
    }

    if (restartInterval > 0) {
        appendMarker(out, 0xDD, 4);
        appendWord(out, restartInterval);
    }

    appendMarker(out, 0xDA, 6 + 2 * count);
    out.append(char(count));
    for (const ScanComponent& component : scan.components) {
        out.append(char(component.blocks->id));
        out.append(char((component.table << 4) | component.table));
    }
    out.append(char(0));  // spectral selection 0…63, no successive approximation
    out.append(char(63));
    out.append(char(0));
    return out;
}

std::optional<QByteArray> encoded(const Scan& scan, const std::vector<QByteArrayView>& segments)
{
    // A few bands per core evens out bands that code slower than others; each is one interval.
    const int wantedBands = std::max(1, QThread::idealThreadCount() * 4);
    const int bandRows = std::clamp((scan.mcuRows + wantedBands - 1) / wantedBands, 1,
                                    std::max(1, largestInterval / scan.mcusPerRow));
    const int bandCount = (scan.mcuRows + bandRows - 1) / bandRows;
    const auto bandEnd = [&](int band) { return std::min(scan.mcuRows, (band + 1) * bandRows); };

    // The tables come from the symbols of every few MCU rows of a large image: walking all of
    // them once more just to count would cost a good part of the coding itself, and what the
    // other rows hold differs little. Every symbol the tables can carry then gets a code.
    const int countedEvery = std::clamp(scan.mcuRows / 32, 1, 4);
    const auto countedRows = [&](int band) {
        return (bandEnd(band) + countedEvery - 1) / countedEvery - (band * bandRows + countedEvery - 1) / countedEvery;
    };
    std::vector<SymbolCounts> counts(static_cast<std::size_t>(bandCount));
    parallelFor(bandCount, [&](int band) {
        // Counted whole, a band's symbols are exactly those it is coded with.
        if (countedEvery == 1)
            return codeBand(scan, band * bandRows, bandEnd(band), counts[std::size_t(band)]);
        const int first = (band * bandRows + countedEvery - 1) / countedEvery * countedEvery;
        for (int row = first; row < bandEnd(band); row += countedEvery)
            codeBand(scan, row, row + 1, counts[std::size_t(band)]);
    });
    std::array<std::array<uint64_t, 256>, 2> dcTotals{};
    std::array<std::array<uint64_t, 256>, 2> acTotals{};
    if (countedEvery > 1) {
        for (std::size_t t = 0; t < 2; ++t) {
            for (std::size_t category = 0; category <= largestDcCategory; ++category)
                dcTotals[t][category] = 1;
            acTotals[t][endOfBlock] = 1;
            acTotals[t][sixteenZeros] = 1;
            for (std::size_t run = 0; run < 16; ++run) {
                for (std::size_t category = 1; category <= largestAcCategory; ++category)
                    acTotals[t][run << 4 | category] = 1;
            }
        }
    }
    for (const SymbolCounts& band : counts) {
        for (std::size_t t = 0; t < 2; ++t) {
            for (std::size_t s = 0; s < 256; ++s) {
                dcTotals[t][s] += band.dcCounts[t][s];
                acTotals[t][s] += band.acCounts[t][s];
            }
        }
    }
    std::array<HuffmanTable, 2> dcTables;
    std::array<HuffmanTable, 2> acTables;
    std::array<HuffmanCodes, 2> dcCodes;
    std::array<HuffmanCodes, 2> acCodes;
    for (std::size_t t = 0; t < std::size_t(scan.tableCount); ++t) {
        dcTables[t] = optimalTable(dcTotals[t]);
        acTables[t] = optimalTable(acTotals[t]);
        dcCodes[t] = codesOf(dcTables[t]);
        acCodes[t] = codesOf(acTables[t]);
    }

    std::vector<std::vector<uint8_t>> coded(static_cast<std::size_t>(bandCount));
    // Room for a band as its counted rows suggest, with some to spare; a band of no counted row
    // is taken as the image's average.
    std::size_t countedBytes = 0;
    int countedTotal = 0;
    for (int band = 0; band < bandCount; ++band) {
        countedBytes += codedBytes(counts[std::size_t(band)], dcCodes, acCodes);
        countedTotal += countedRows(band);
    }
    const auto expectedBytes = [&](int band) {
        const std::size_t rows = std::size_t(bandEnd(band) - band * bandRows);
        const int counted = countedRows(band);
        const std::size_t estimate = counted > 0
            ? codedBytes(counts[std::size_t(band)], dcCodes, acCodes) * rows / std::size_t(counted)
            : countedBytes * rows / std::size_t(std::max(1, countedTotal));
        return countedEvery > 1 ? estimate + estimate / 4 : estimate;
    };
    std::atomic<bool> outOfMemory = false;
    std::atomic<bool> outOfRange = false;
    parallelFor(bandCount, [&](int band) {
        try {
            BandWriter writer(dcCodes, acCodes, coded[std::size_t(band)], expectedBytes(band));
            codeBand(scan, band * bandRows, bandEnd(band), writer);
            writer.finish();
            if (writer.outOfRange)
                outOfRange = true;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    });
    if (outOfMemory || outOfRange)
        return std::nullopt;

    const QByteArray header =
        headers(scan, segments, dcTables, acTables, bandCount > 1 ? bandRows * scan.mcusPerRow : 0);
    // Each band is followed by the next restart marker (RST0…RST7 in turn), the last by EOI.
    std::vector<qsizetype> offsets(static_cast<std::size_t>(bandCount) + 1);
    offsets[0] = header.size();
    for (std::size_t band = 0; band < coded.size(); ++band)
        offsets[band + 1] = offsets[band] + qsizetype(coded[band].size()) + 2;
    QByteArray out(offsets.back(), Qt::Uninitialized);
    std::memcpy(out.data(), header.constData(), std::size_t(header.size()));
    parallelFor(bandCount, [&](int band) {
        const std::vector<uint8_t>& bytes = coded[std::size_t(band)];
        char* at = out.data() + offsets[std::size_t(band)];
        std::memcpy(at, bytes.data(), bytes.size());
        at[bytes.size()] = char(0xFF);
        at[bytes.size() + 1] = char(band == bandCount - 1 ? 0xD9 : 0xD0 + (band & 7));
    });
    return out;
}

} // namespace

std::optional<QByteArray> encode(const JpegCoefficients& blocks, const std::vector<QByteArrayView>& segments,
                                 ImageOrientation orientation)
{
    // Running out of memory leaves the file to be encoded from its pixels; no exception may
    // leave a pool thread.
    try {
        const std::optional<Scan> scan = scanOf(blocks, orientation);
        if (!scan)
            return std::nullopt;
        return encoded(*scan, segments);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace quillet::JpegEntropyEncoder
