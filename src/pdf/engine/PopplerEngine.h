#pragma once
// The poppler adapter, inside the PDF engine module: engines whose pooled poppler documents
// read the source (see pdf/PdfEngine.h for what they do).

#include "pdf/PdfEngine.h"

namespace quillet::PopplerEngine {

std::shared_ptr<PdfEngine> create(std::shared_ptr<const PdfSource> source, const QByteArray& password,
                                  bool* passwordRefused);
void setMessageHandler(std::function<void(const QString&)> handler);

} // namespace quillet::PopplerEngine
