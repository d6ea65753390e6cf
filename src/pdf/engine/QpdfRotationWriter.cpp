// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/engine/QpdfRotationWriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace quillet::QpdfRotationWriter {

// `rotations` holds one entry per page in document order; a null `failure` means the caller gets
// only the empty result, without the reason.
std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  const QByteArray& password, PdfFailure* failure)
{
    const auto fail = [failure](PdfFailure::Kind kind, const QString& reason = {}) {
        if (failure)
            *failure = PdfFailure::of(kind, reason);
        return std::nullopt;
    };
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // qpdf reads objects from this memory on demand without copying it, so `bytes` must stay
        // alive and unchanged until write() has finished.
        pdf.processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()), password.constData());
        // An encrypted file opened with only its user password passes if its permissions allow
        // page assembly.
        if (pdf.isEncrypted() && !pdf.ownerPasswordMatched() && !pdf.allowModifyAssembly())
            return fail(PdfFailure::Kind::modificationForbidden);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // Equal counts keep the index into `rotations` below in range.
        if (pages.size() != size_t(rotations.size()))
            return fail(PdfFailure::Kind::pagesUnrecognised);
        for (size_t i = 0; i < pages.size(); ++i) {
            // An empty entry leaves the page as it is, while an entry of 0 does set the page's
            // rotation to 0.
            if (const std::optional<int>& rotation = rotations[qsizetype(i)])
                // Absolute, so a /Rotate inherited from the page tree is overridden, not added to.
                pages[i].rotatePage(*rotation, false);
        }
        // The writer keeps the input's encryption (same parameters and permissions) by default.
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        // getBuffer() is valid only after write() and passes ownership to the caller; the returned
        // QByteArray copies the bytes before the buffer is freed.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        if (!buffer)
            return fail(PdfFailure::Kind::nothingWritten);
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& error) {
        return fail(PdfFailure::Kind::libraryRefused, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace quillet::QpdfRotationWriter
