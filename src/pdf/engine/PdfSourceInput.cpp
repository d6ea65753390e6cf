// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/engine/PdfSourceInput.h"

#include "pdf/PdfSource.h"

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillet {

namespace {

// Serves qpdf's reads at a moving offset from a small cache of blocks, so that short reads and
// seeks rarely reach the source. Reading and the line-end search both walk forward from m_offset,
// asking blockAt for the block under it, which loads that block over the least recently used one
// when it is not kept. Seeking only moves the offset and touches no data. The offset and the cache
// are changed without a lock, so one object must not be used by two threads at once.
class PdfSourceInput final : public InputSource {
public:
    // The size is read through m_source because the parameter has been moved from by then; this
    // relies on m_source being declared before m_size.
    explicit PdfSourceInput(std::shared_ptr<const PdfSource> source)
        : m_source(std::move(source))
        , m_size(m_source->size())
    {
    }

    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_offset; }
    void rewind() override { m_offset = 0; }

    void seek(qpdf_offset_t offset, int whence) override
    {
        qpdf_offset_t to = offset;
        if (whence == SEEK_END)
            to = m_size + offset;
        else if (whence == SEEK_CUR)
            to = m_offset + offset;
        else if (whence != SEEK_SET)
            throw std::logic_error("seek with an unknown origin");
        // Only offsets before the start are refused. One past the end is kept, and the next read
        // there returns 0.
        if (to < 0)
            throw std::runtime_error(m_name + ": seek before the beginning of the file");
        m_offset = to;
    }

    size_t read(char* buffer, size_t length) override
    {
        if (m_offset >= m_size) {
            last_offset = m_size;
            return 0;
        }
        // Set before the loop moves m_offset: last_offset must name where this read began.
        last_offset = m_offset;
        size_t done = 0;
        // A read may cross blocks: 100 bytes at offset 65500 take 36 from the first block and 64
        // from the next.
        while (done < length && m_offset < m_size) {
            const Block& block = blockAt(m_offset);
            const qpdf_offset_t within = m_offset - block.start;
            const size_t count = std::min(length - done, size_t(block.length - within));
            std::memcpy(buffer + done, block.bytes.data() + within, count);
            done += count;
            m_offset += qpdf_offset_t(count);
        }
        return done;
    }

    void unreadCh(char) override
    {
        if (m_offset > 0)
            --m_offset;
    }

    // The offset of the next end of line (CR or LF) from here, which is then skipped with every
    // CR and LF after it; the end of the file when there is none.
    qpdf_offset_t findAndSkipNextEOL() override
    {
        while (m_offset < m_size) {
            const Block& block = blockAt(m_offset);
            const char* from = block.bytes.data() + (m_offset - block.start);
            const char* end = block.bytes.data() + block.length;
            const char* eol = std::find_if(from, end, [](char c) { return c == '\r' || c == '\n'; });
            m_offset += eol - from;
            // No line end up to the block's end; m_offset now stands there, so the next turn
            // fetches the following block.
            if (eol == end)
                continue;
            const qpdf_offset_t found = m_offset;
            ++m_offset;
            // Looks the block up again for each byte, as a run of line ends may cross into the
            // next one. From offset 0, "ab\r\n\r\ncd" returns 2 and leaves the offset at 6.
            while (m_offset < m_size) {
                const Block& next = blockAt(m_offset);
                const char c = next.bytes[size_t(m_offset - next.start)];
                if (c != '\r' && c != '\n')
                    break;
                ++m_offset;
            }
            return found;
        }
        m_offset = m_size;
        return m_size;
    }

private:
    static constexpr qpdf_offset_t blockBytes = 64 * 1024;
    static constexpr size_t blockCount = 4;

    struct Block {
        qpdf_offset_t start = -1;
        qpdf_offset_t length = 0;
        std::array<char, blockBytes> bytes;
        unsigned lastUse = 0;
    };

    // The block holding `offset` (which is inside the file), read when it is not kept; the one
    // used least recently makes room.
    const Block& blockAt(qpdf_offset_t offset)
    {
        // Rounds down to a block boundary, 70000 to 65536, so comparing starts is enough to find a
        // kept block.
        const qpdf_offset_t start = offset / blockBytes * blockBytes;
        ++m_uses;
        for (Block& block : m_blocks) {
            if (block.start == start) {
                block.lastUse = m_uses;
                return block;
            }
        }
        // Blocks not yet filled have lastUse 0, below any use counted so far, and so are taken
        // first.
        Block& oldest = *std::min_element(m_blocks.begin(), m_blocks.end(),
                                          [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
        const qint64 got = m_source->read(start, oldest.bytes.data(), std::min(blockBytes, m_size - start));
        // Short only when the file was cut since it was opened.
        if (got <= offset - start) {
            // The failed read may have overwritten part of the buffer, so its old start must no
            // longer match a lookup.
            oldest.start = -1;
            throw std::runtime_error(m_name + ": the file cannot be read");
        }
        oldest.start = start;
        oldest.length = got;
        oldest.lastUse = m_uses;
        return oldest;
    }

    const std::shared_ptr<const PdfSource> m_source;
    const qpdf_offset_t m_size;
    const std::string m_name = "document.pdf";
    qpdf_offset_t m_offset = 0;
    std::array<Block, blockCount> m_blocks;
    unsigned m_uses = 0;
};

} // namespace

void processPdfSource(QPDF& pdf, const PdfSource& source, const char* password)
{
    // The input shares ownership of the source, which must therefore already be held by a
    // shared_ptr; qpdf can go on reading objects after this call returns.
    pdf.processInputSource(std::make_shared<PdfSourceInput>(source.shared_from_this()), password);
}

} // namespace quillet
