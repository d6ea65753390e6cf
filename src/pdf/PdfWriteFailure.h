#pragma once
// Why a PDF could not be rewritten or written.

#include <QString>

namespace quillet {

struct PdfWriteFailure {
    QString reason; // the library's or the system's words
    // The document's permissions, as opened without its owner password, forbid changing pages.
    bool modificationForbidden = false;
};

} // namespace quillet
