// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/engine/PdfDeclaredSize.h"

#include "pdf/PdfSource.h"
#include "pdf/engine/PdfSourceInput.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <exception>

namespace quillet {

namespace {

// Far below what any real document spends on an object or a page.
constexpr qint64 minimumBytesPerObject = 8;

} // namespace

std::optional<PdfDeclaredSize> PdfDeclaredSize::read(const PdfSource& source, const QByteArray& password)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        // An empty password goes to qpdf as null, so a caller that has none can leave the argument
        // out.
        processPdfSource(pdf, source, password.isEmpty() ? nullptr : password.constData());
        QPDFObjectHandle size = pdf.getTrailer().getKey("/Size");
        // Also covers a trailer without the entry, since qpdf returns a null object for a missing
        // key.
        if (!size.isInteger())
            return std::nullopt;
        return PdfDeclaredSize{size.getIntValue(), 0};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool PdfDeclaredSize::fits(qint64 byteCount) const
{
    // The floor decides for files under 8192 bytes: 800 bytes would give 100, but 1024 is allowed;
    // 80,000 bytes give 10,000.
    const qint64 most = std::max<qint64>(1024, byteCount / minimumBytesPerObject);
    return objects <= most && pages <= most;
}

} // namespace quillet
