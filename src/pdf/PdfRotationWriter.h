#pragma once
// The qpdf adapter: rewrites a PDF's bytes with new page rotations, losslessly, in memory.
// Stateless and thread-safe.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace quillet::PdfRotationWriter {

// `rotations` holds one entry per page: the rotation to store, or none to leave the page as it
// is. None (with a reason) when qpdf cannot read or write the document.
std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  QString* errorText = nullptr);

} // namespace quillet::PdfRotationWriter
