// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The poppler adapter, inside the PDF engine module: engines whose pooled poppler documents
// read the source (see pdf/PdfEngine.h for what they do).

#include "pdf/PdfEngine.h"

namespace quillet::PopplerEngine {

std::shared_ptr<PdfEngine> create(std::shared_ptr<const PdfSource> source, const QByteArray& password,
                                  bool* passwordRefused);
// How many messages about damaged files poppler has given in this process.
quint64 messageCount();

} // namespace quillet::PopplerEngine
