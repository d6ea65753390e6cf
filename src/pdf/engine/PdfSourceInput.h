// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// qpdf reading a PdfSource through its positioned reads, inside the PDF engine module. qpdf
// reads a line or a token at a time, and seeks back and forth between the cross-reference table
// and the objects, so a few blocks are kept rather than asking the system for every read.

#include <memory>

class QPDF;

namespace quillet {

class PdfSource;

// Lets qpdf parse the document; throws what qpdf throws, and std::runtime_error when the
// source cannot be read.
void processPdfSource(QPDF& pdf, const PdfSource& source, const char* password);

} // namespace quillet
