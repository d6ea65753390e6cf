/*
 * Builds a Chinese sentence for a page export failure from its kind, naming the page by its
 * 1-based number except when the whole document could not be read.
 */
#include "pdf/PDFImageExportError.h"

namespace quillet {

QString PDFImageExportError::description() const
{
    const QString n = QString::number(m_pageNumber);
    switch (m_kind) {
    case Kind::missingPage:
        return QStringLiteral("无法读取 PDF 的第 ") + n + QStringLiteral(" 页");
    case Kind::invalidPageSize:
        return QStringLiteral("PDF 第 ") + n + QStringLiteral(" 页的尺寸无效");
    case Kind::pageTooLarge:
        return QStringLiteral("PDF 第 ") + n + QStringLiteral(" 页在所选分辨率下过大，请改用 144 DPI");
    case Kind::renderingFailed:
        return QStringLiteral("无法渲染 PDF 的第 ") + n + QStringLiteral(" 页");
    case Kind::invalidDocument:
        return QStringLiteral("无法读取要导出的 PDF");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace quillet
