// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the user reads for a failure of the floors below the model. Those floors report
// failures as values (a kind and the data a message needs) and word none; each is worded here,
// for the model's error message and the viewers' alerts. Any thread.

#include "imageio/ImageWritingError.h"
#include "pdf/PDFImageExportError.h"
#include "pdf/PdfFailure.h"
#include "platform/PlatformFailure.h"

#include <QString>

namespace quillet {

QString describe(const PlatformFailure& failure);
QString describe(const ImageWritingError& error);
QString describe(const PDFImageExportError& error);
QString describe(const PdfFailure& failure);

} // namespace quillet
