#pragma once
// The qpdf adapter of PdfRotationWriter, inside the PDF engine module.

#include "pdf/PdfWriteFailure.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace quillet::QpdfRotationWriter {

// As PdfRotationWriter::rewrite.
std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  const QByteArray& password, PdfWriteFailure* failure);

} // namespace quillet::QpdfRotationWriter
