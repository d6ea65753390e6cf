// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a PDF could not be read, rewritten, written or exported, as a value: its kind and what a
// message about it needs. Nothing in the PDF layer words a failure for the user; the model
// chooses the words from the kind (model/FailureWording.h).

#include "imageio/ImageWritingError.h"
#include "pdf/PDFImageExportError.h"
#include "platform/PlatformFailure.h"

#include <QString>
#include <optional>

namespace quillet {

struct PdfFailure {
    enum class Kind {
        engineMissing,           // the engine module could not be had: `platform`
        sourceChanged,           // the file was changed in place since it was opened
        sourceUnreadable,        // the file's bytes could not be read
        modificationForbidden,   // the document's permissions, as opened, forbid changing pages
        pagesUnrecognised,       // its page tree does not list the pages it has
        nothingWritten,          // the writer gave no bytes
        libraryRefused,          // the PDF library gave up, saying `reason`
        fileNotWritten,          // the file could not be replaced: `platform`
        exportFolderNamesTaken,  // every name for a new export folder is taken
        exportFolderNotMade,     // the system refused the new export folder, saying `reason`
        pageNotExported,         // `page`
        pageNotEncoded,          // `encoding`
    };

    Kind kind;
    QString reason; // the library's or the system's own words, when they are what there is
    std::optional<PlatformFailure> platform;
    std::optional<PDFImageExportError> page;
    std::optional<ImageWritingError> encoding;

    static PdfFailure of(Kind kind, QString reason = {}) { return {kind, std::move(reason), {}, {}, {}}; }
    static PdfFailure of(Kind kind, const PlatformFailure& platform) { return {kind, {}, platform, {}, {}}; }
    static PdfFailure of(const PDFImageExportError& page) { return {Kind::pageNotExported, {}, {}, page, {}}; }
    static PdfFailure of(const ImageWritingError& encoding) { return {Kind::pageNotEncoded, {}, {}, {}, encoding}; }

    bool operator==(const PdfFailure&) const = default;
};

} // namespace quillet
