// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page export failure that names the page (1-based) or the document. Its text for the user is
// chosen by the model (model/FailureWording.h).

namespace quillet {

class PDFImageExportError {
public:
    enum class Kind { missingPage, invalidPageSize, pageTooLarge, renderingFailed, invalidDocument };

    static PDFImageExportError missingPage(int pageNumber) { return { Kind::missingPage, pageNumber }; }
    static PDFImageExportError invalidPageSize(int pageNumber) { return { Kind::invalidPageSize, pageNumber }; }
    static PDFImageExportError pageTooLarge(int pageNumber) { return { Kind::pageTooLarge, pageNumber }; }
    static PDFImageExportError renderingFailed(int pageNumber) { return { Kind::renderingFailed, pageNumber }; }
    static PDFImageExportError invalidDocument() { return { Kind::invalidDocument, 0 }; }

    Kind kind() const { return m_kind; }
    int pageNumber() const { return m_pageNumber; } // 0 for invalidDocument
    bool operator==(const PDFImageExportError&) const = default;

private:
    PDFImageExportError(Kind kind, int pageNumber)
        : m_kind(kind)
        , m_pageNumber(pageNumber)
    {
    }
    Kind m_kind;
    int m_pageNumber;
};

} // namespace quillet
