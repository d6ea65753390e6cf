// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a PDF says about its size: the trailer's /Size, read with qpdf before poppler parses the
// file, since poppler sets aside memory for every object it announces (40 bytes each, per
// parse), so a few hundred bytes can claim millions of objects; and the page count, which
// poppler takes from the page tree's /Count once it has parsed the file (a count beyond the
// number of objects gives none). qpdf reads the cross-reference table only (rebuilding it quietly when it is damaged):
// resolving the page tree would parse a long document's list of every page, which poppler parses
// again. Inside the PDF engine module. Stateless, thread-safe.

#include <QByteArray>
#include <optional>

namespace quillet {

class PdfSource;

struct PdfDeclaredSize {
    qint64 objects = 0; // the trailer's /Size
    qint64 pages = 0;   // the page count

    // The trailer's /Size, with no pages; none when qpdf cannot read the file or the entry is
    // not an integer: poppler then decides on its own what the file holds.
    static std::optional<PdfDeclaredSize> read(const PdfSource& source, const QByteArray& password = {});
    // Whether a file of `byteCount` bytes could hold that many objects and pages (each takes at least a few bytes
    // even in compressed object streams).
    bool fits(qint64 byteCount) const;
};

} // namespace quillet
