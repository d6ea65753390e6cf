// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of every page of one PDF, extracted once and kept, so repeated searches only match.
// The first search extracts all pages in parallel on the global pool (each worker with its own
// poppler document), a bounded batch at a time; the calling thread works along, so it never
// waits on a busy pool alone. A page's character boxes are kept in single precision, exactly as
// long as its text: a long document holds millions of characters. Until a search asks for every
// page, only the pages read last one by one are kept (the pointer's and the selection's), so paging
// through a long document does not keep the text of every page it passed.
// Thread-safe.

#include "pdf/PdfEngine.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QString>
#include <memory>
#include <deque>
#include <optional>
#include <vector>

namespace quillet {

class PdfTextIndex {
public:
    struct Match {
        int pageIndex = -1;
        QList<QRectF> rects; // unrotated page space, one per line the match covers
    };

    explicit PdfTextIndex(std::shared_ptr<const PdfEngine> engine);

    // Every case-insensitive match in document order; empty for an empty query.
    QList<Match> find(const QString& text);
    // Extracts every page not extracted yet, as the first search does.
    void extractAll();
    // One page's text, extracted now unless it has been already.
    PdfPageText page(int index);
    // How many pages read one by one are kept before a search has extracted every page.
    static constexpr int maximumLoosePages = 64;
    // The same when it has been extracted; none rather than extracting it.
    std::optional<PdfPageText> knownPage(int index) const;
    // How many pages have been extracted so far.
    int extractedPageCount() const;

private:
    struct Box {
        float x, y, width, height;
    };
    // Shared, so a search matches on a copy of the index made at once under the lock.
    struct StoredPage {
        QString text;
        QList<Box> boxes; // one per character of text
    };
    static StoredPage stored(const PdfPageText& page);
    static PdfPageText expanded(const StoredPage& page);
    static QRectF rectOf(const Box& box) { return QRectF(box.x, box.y, box.width, box.height); }
    void extractMissingPages();

    std::shared_ptr<const PdfEngine> m_engine;
    mutable QMutex m_mutex;
    QHash<int, StoredPage> m_pages; // by page index, once extracted
    std::deque<int> m_loosePages; // read one by one, oldest first, until every page is asked for
    bool m_isEveryPageKept = false;
};

} // namespace quillet
