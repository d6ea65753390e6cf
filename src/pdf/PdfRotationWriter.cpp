/*
 * Sets page rotations in a PDF held in memory and returns the new bytes. qpdf parses the input,
 * pages with a rotation given are changed, and the writer then puts the whole document into a
 * buffer. A standard exception on the way ends the call with none and its message.
 */
#include "pdf/PdfRotationWriter.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace quillet::PdfRotationWriter {

std::optional<QByteArray> rewrite(const QByteArray& bytes, const QList<std::optional<int>>& rotations,
                                  QString* errorText)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document.pdf", bytes.constData(), size_t(bytes.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // Entries are matched to pages by position, so a differing count would turn the wrong
        // pages.
        if (pages.size() != size_t(rotations.size())) {
            if (errorText)
                *errorText = QStringLiteral("PDF 的页面结构无法识别");
            return std::nullopt;
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            if (const std::optional<int>& rotation = rotations[qsizetype(i)])
                // Absolute, so a /Rotate inherited from the page tree is overridden, not added to.
                pages[i].rotatePage(*rotation, false);
        }
        QPDFWriter writer(pdf);
        writer.setOutputMemory();
        writer.write();
        // getBuffer() hands over ownership, and the QByteArray below copies the bytes before the
        // buffer is freed.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        if (!buffer)
            return std::nullopt;
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& error) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(error.what());
        return std::nullopt;
    }
}

} // namespace quillet::PdfRotationWriter
