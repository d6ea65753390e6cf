// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory that page renders in progress may hold at once, shared by every page view and
// thumbnail strip of the process: each render reserves what it will cost before it is started
// and gives it back when its result is in. One render may always run, however large, so every
// page still renders when the budget is tiny. Main thread. Announces released() when there is
// room again.

#include <QObject>
#include <QSize>

class QThreadPool;

namespace quillet {

class PdfRenderBudget : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 defaultBytes = 40LL * 1024 * 1024;
    // What a render is reckoned to need besides its bitmap: the decoded images of the page
    // (poppler decodes each at full size) and the renderer's own buffers.
    static constexpr qint64 decodeAllowanceBytes = 16LL * 1024 * 1024;
    static constexpr int renderThreads = 3;

    static PdfRenderBudget& shared();
    // Where budgeted renders run: a few threads, about as many renders as the default budget
    // lets run at once. Every thread that allocates gets a heap of its own, which keeps what
    // a render freed; renders spread over every core would leave that behind on each of them.
    static QThreadPool& threads();

    qint64 limit() const { return m_limit; }
    void setLimit(qint64 bytes);
    qint64 reserved() const { return m_reserved; }
    int renderCount() const { return m_renders; }

    // The reckoned cost of rendering a bitmap of `pixels` device pixels.
    static qint64 costOf(QSize pixels);
    // Thumbnails may take half the budget, so the page on screen never waits for a full one.
    enum class Priority { page, thumbnail };
    // False when it does not fit beside the renders already running.
    bool tryReserve(qint64 bytes, Priority priority = Priority::page);
    void release(qint64 bytes);

Q_SIGNALS:
    void released();

private:
    qint64 m_limit = defaultBytes;
    qint64 m_reserved = 0;
    int m_renders = 0;
};

} // namespace quillet
