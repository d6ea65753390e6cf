// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a PDF's trailer and page tree say about its size, read with qpdf before poppler parses
// it: poppler sets aside memory for every object the trailer's /Size announces (40 bytes each,
// per parse) and trusts the page tree's /Count, so a few hundred bytes can claim millions of
// pages. qpdf reads the cross-reference table (rebuilding it quietly when it is damaged) and two
// objects. Inside the PDF engine module. Stateless, thread-safe.

#include <QByteArray>
#include <optional>

namespace quillet {

class PdfSource;

struct PdfDeclaredSize {
    qint64 objects = 0; // the trailer's /Size
    qint64 pages = 0;   // /Count of the root of the page tree

    // None when qpdf cannot read the file or the entries are not integers; poppler then decides
    // on its own what the file holds.
    static std::optional<PdfDeclaredSize> read(const PdfSource& source, const QByteArray& password = {});
    // Whether a file of `byteCount` bytes could hold that many objects and pages (each takes at least a few bytes
    // even in compressed object streams).
    bool fits(qint64 byteCount) const;
};

} // namespace quillet
