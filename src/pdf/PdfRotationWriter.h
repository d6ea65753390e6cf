// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rewrites a PDF's bytes with new page rotations, losslessly, in memory, through the PDF engine
// module (pdf/PdfEngineModule.h). Stateless and thread-safe.

#include "pdf/PdfFailure.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace quillet::PdfRotationWriter {

// `rotations` holds one entry per page: the rotation to store, or none to leave the page as it
// is. An encrypted document is opened with `password` and written with the same encryption and
// permissions; one whose permissions forbid assembling pages is refused unless `password` is its
// owner password. None (with the failure) when qpdf cannot read or write the document, or the
// module is not there (engineMissing).
std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  const QByteArray& password = {}, PdfFailure* failure = nullptr);

} // namespace quillet::PdfRotationWriter
