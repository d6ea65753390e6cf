// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The qpdf adapter of PdfRotationWriter, inside the PDF engine module.

#include "pdf/PdfFailure.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace quillet::QpdfRotationWriter {

// As PdfRotationWriter::rewrite.
std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  const QByteArray& password, PdfFailure* failure);

} // namespace quillet::QpdfRotationWriter
