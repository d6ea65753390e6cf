// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfSource.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// Joins both parts into one number to compare: 2 s and 5 ns give 2,000,000,005.
qint64 modifiedNs(const struct stat& info)
{
    return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// A reader's window onto the source. The parser reads a kilobyte or less at a time, so each
// device reads ahead in larger blocks rather than asking the system for every one.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<const PdfSource> source)
        : m_source(std::move(source))
    {
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_source->size(); }

protected:
    // Serves a request from the current block only, loading a new one when pos() lies outside it.
    // At position 65,000 of a full first block, a request for 1,000 bytes gets the 536 left, and a
    // read at 65,536 loads the next block.
    qint64 readData(char* data, qint64 length) override
    {
        const qint64 at = pos();
        // An empty block contains no position, so the first read, and one after a failure, goes to
        // the source.
        if (at < m_blockStart || at >= m_blockStart + m_block.size()) {
            m_block.resize(blockBytes);
            const qint64 got = m_source->read(at, m_block.data(), blockBytes);
            if (got < 0) {
                m_block.clear();
                return -1;
            }
            // Cut to what was really read, so the bounds check above never counts unfilled bytes
            // near the end of the file.
            m_block.resize(got);
            m_blockStart = at;
            if (got == 0)
                return 0;
        }
        const qint64 offset = at - m_blockStart;
        const qint64 count = std::min(length, qint64(m_block.size()) - offset);
        std::memcpy(data, m_block.constData() + offset, size_t(count));
        return count;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 blockBytes = 64 * 1024;
    std::shared_ptr<const PdfSource> m_source;
    QByteArray m_block;
    qint64 m_blockStart = 0;
};

} // namespace

// Leaves m_fd at -1, which is how the other methods tell a memory source from a file.
std::shared_ptr<const PdfSource> PdfSource::fromMemory(const QByteArray& bytes)
{
    std::shared_ptr<PdfSource> source(new PdfSource);
    source->m_bytes = bytes;
    source->m_size = bytes.size();
    return source;
}

std::shared_ptr<const PdfSource> PdfSource::fromFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    // Asked of the descriptor, not the path, so size and time belong to the very file opened.
    // Directories and pipes are refused, since the reads here need a fixed size and positions.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<PdfSource> source(new PdfSource);
    source->m_fd = fd;
    source->m_size = qint64(info.st_size);
    source->m_modifiedNs = modifiedNs(info);
    return source;
}

// Each device shares ownership of its source, so the descriptor stays open until the last device
// is gone too.
PdfSource::~PdfSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

qint64 PdfSource::read(qint64 offset, char* data, qint64 length) const
{
    if (offset < 0 || length < 0)
        return -1;
    if (m_fd < 0) {
        // At or past the end the count is zero or negative, and the read gives 0 rather than an
        // error.
        const qint64 count = std::min(length, m_size - offset);
        if (count <= 0)
            return 0;
        std::memcpy(data, m_bytes.constData() + offset, size_t(count));
        return count;
    }
    qint64 done = 0;
    while (done < length) {
        // pread() takes its own offset and leaves the descriptor's alone, so readers on several
        // threads do not disturb each other. It may return less than asked, hence the loop.
        const ssize_t got = ::pread(m_fd, data + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read are returned first; a caller that goes on from there meets the error
        // itself if it persists.
        if (got < 0)
            return done > 0 ? done : -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// A failing fstat() counts as a change, since the contents can no longer be vouched for.
bool PdfSource::changedSinceOpening() const
{
    if (m_fd < 0)
        return false;
    struct stat info {};
    return ::fstat(m_fd, &info) != 0 || qint64(info.st_size) != m_size || modifiedNs(info) != m_modifiedNs;
}

std::optional<QByteArray> PdfSource::readAll(PdfFailure* failure) const
{
    if (m_fd < 0)
        return m_bytes;
    const auto fail = [failure](PdfFailure::Kind kind) -> std::optional<QByteArray> {
        if (failure)
            *failure = PdfFailure::of(kind);
        return std::nullopt;
    };
    if (changedSinceOpening())
        return fail(PdfFailure::Kind::sourceChanged);
    QByteArray bytes(m_size, Qt::Uninitialized);
    // A short read fails as well, so the uninitialised tail of the array is never handed out.
    if (read(0, bytes.data(), m_size) != m_size)
        return fail(PdfFailure::Kind::sourceUnreadable);
    // Written to while it was read.
    if (changedSinceOpening())
        return fail(PdfFailure::Kind::sourceChanged);
    return bytes;
}

std::unique_ptr<QIODevice> PdfSource::openDevice() const
{
    // shared_from_this() needs an owning shared_ptr, which both factories provide.
    auto device = std::make_unique<SourceDevice>(shared_from_this());
    // Positioned reads of its own: pos() is always where the next one starts.
    if (!device->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return nullptr;
    return device;
}

} // namespace quillet
