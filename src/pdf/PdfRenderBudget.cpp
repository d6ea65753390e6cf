// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfRenderBudget.h"

#include <QThreadPool>
#include <algorithm>

namespace quillet {

// Built on the first call, so callers reserve from the same counters.
PdfRenderBudget& PdfRenderBudget::shared()
{
    static PdfRenderBudget budget;
    return budget;
}

void PdfRenderBudget::setLimit(qint64 bytes)
{
    m_limit = std::max<qint64>(0, bytes);
    // Raising the limit may make room for a refused render, so it is announced as a release is.
    Q_EMIT released();
}

QThreadPool& PdfRenderBudget::threads()
{
    struct RenderThreads : QThreadPool {
        RenderThreads() { setMaxThreadCount(renderThreads); }
    };
    static RenderThreads pool;
    return pool;
}

// Four bytes a pixel, held twice: 1000 × 1000 pixels reckon 8,000,000 + 16,777,216 = 24,777,216
// bytes. Negative sides count as 0.
qint64 PdfRenderBudget::costOf(QSize pixels)
{
    // The renderer's bitmap and the image handed out are both held until the render ends.
    return 2 * qint64(std::max(0, pixels.width())) * std::max(0, pixels.height()) * 4 + decodeAllowanceBytes;
}

bool PdfRenderBudget::tryReserve(qint64 bytes, Priority priority)
{
    const qint64 limit = priority == Priority::page ? m_limit : m_limit / 2;
    // With nothing running any size is accepted. Thumbnails are measured against everything
    // reserved, pages included.
    if (m_renders > 0 && m_reserved + bytes > limit)
        return false;
    m_reserved += bytes;
    ++m_renders;
    return true;
}

void PdfRenderBudget::release(qint64 bytes)
{
    m_reserved = std::max<qint64>(0, m_reserved - bytes);
    m_renders = std::max(0, m_renders - 1);
    // Sent after the counters are lowered, so a slot that reserves at once finds the room.
    Q_EMIT released();
}

} // namespace quillet
