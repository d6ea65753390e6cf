// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a page export produces: which pages, in which format, at which resolution.

namespace quillet {

enum class PDFImageExportScope { currentPage, allPages };

enum class PDFImageExportFormat { png = 0, jpeg = 1 };

struct PDFImageExportOptions {
    PDFImageExportFormat format = PDFImageExportFormat::png;
    double dpi = 300;
    bool operator==(const PDFImageExportOptions&) const = default;
};

} // namespace quillet
