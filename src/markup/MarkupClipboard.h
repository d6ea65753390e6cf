// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Markup items on the system clipboard. A lone text or note item goes as its plain text beside
// the private record, which another Quillet reads too. Any other selection goes as the plain text
// of its text items beside a token of the copy, and the items themselves stay in this process,
// which alone can paste them. A process-wide copy of the last copy stands in when the clipboard
// no longer holds either. Main thread only.

#include "markup/MarkupItem.h"

#include <QList>
#include <optional>

namespace quillet {

class MarkupClipboard {
public:
    static const QString itemsMimeType; // "com.local.quillet.markup-items"

    // Set by every successful copy of a lone text or note item, never cleared; shared by every
    // canvas of the process.
    static std::optional<MarkupItem>& copiedMarkupItem();

    // Replaces the clipboard with the item's text and record; false (clipboard untouched) for
    // anything but a text or note item.
    static bool copy(const MarkupItem& item);
    // Replaces the clipboard with the items: as `copy(item)` for a lone text or note item, else
    // as this process's token. False, the clipboard untouched, for no items.
    static bool copy(const QList<MarkupItem>& items);
    // The item a paste of a text record would insert: from the record on the clipboard, else the
    // process-wide copy. Plain text alone is never turned into an item.
    static std::optional<MarkupItem> pasteCandidate();

    // What a paste inserts now. A record's item is anchored at (0, 0), to be placed by the
    // paster; items copied here keep their places, and each paste of them is offset once more.
    struct Paste {
        QList<MarkupItem> items;
        bool fromRecord = false;
        int earlierPastes = 0;
    };
    static std::optional<Paste> paste();
    // Whether paste() would give anything.
    static bool canPaste();
};

} // namespace quillet
