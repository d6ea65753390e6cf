#pragma once
// Text and note items on the system clipboard: plain text for other applications beside the
// private record, plus a process-wide copy of the last copied item that stands in when the
// clipboard no longer holds a readable record. Main thread only.

#include "markup/MarkupItem.h"

#include <optional>

namespace quillet {

class MarkupClipboard {
public:
    // Set by every successful copy, never cleared; shared by every canvas of the process.
    static std::optional<MarkupItem>& copiedMarkupItem();

    // Replaces the clipboard with the item's text and record; false (clipboard untouched) for
    // anything but a text or note item.
    static bool copy(const MarkupItem& item);
    // The item a paste would insert: from the record on the clipboard, else the process-wide
    // copy. Plain text alone is never turned into an item.
    static std::optional<MarkupItem> pasteCandidate();
};

} // namespace quillet
