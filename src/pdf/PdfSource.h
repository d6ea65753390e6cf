// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PDF's bytes as the engine reads them: held in memory, or read from the file as needed
// through a descriptor kept open. The open file keeps the contents it had, so the file may be
// deleted or replaced by another while it is shown; one changed in place is noticed where the
// whole file is asked for. Thread-safe: every read is positioned, none moves a shared offset.

#include "pdf/PdfFailure.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace quillet {

class PdfSource : public std::enable_shared_from_this<PdfSource> {
public:
    static std::shared_ptr<const PdfSource> fromMemory(const QByteArray& bytes);
    // None when the file cannot be opened.
    static std::shared_ptr<const PdfSource> fromFile(const QString& path);
    ~PdfSource();
    PdfSource(const PdfSource&) = delete;
    PdfSource& operator=(const PdfSource&) = delete;

    // As it was when opened.
    qint64 size() const { return m_size; }
    // Up to `length` bytes from `offset`: fewer at the end of the file, -1 when it cannot be read.
    qint64 read(qint64 offset, char* data, qint64 length) const;
    // The whole document as opened; none with the failure (sourceChanged, sourceUnreadable) when
    // the file was changed in place since, or cannot be read.
    std::optional<QByteArray> readAll(PdfFailure* failure = nullptr) const;
    // A read-only device of its own, for one reader at a time.
    std::unique_ptr<QIODevice> openDevice() const;

private:
    PdfSource() = default;
    bool changedSinceOpening() const;

    QByteArray m_bytes; // a document from memory
    int m_fd = -1;      // or one from a file
    qint64 m_size = 0;
    qint64 m_modifiedNs = 0;
};

} // namespace quillet
