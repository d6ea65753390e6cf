// SPDX-License-Identifier: GPL-3.0-or-later
// The text-markup clipboard record as another process may leave it: whatever is read must make
// an item the canvas can hold, be written back, and read back as it was.
#include "markup/TextMarkupClipboardPayload.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillet;

namespace {

// Feeds the input to the record decoder and, when a record is accepted, checks the item made from
// it and then two round trips: record to bytes to record, and item to record to bytes to item.
// Input the decoder turns down ends the run quietly. A broken expectation prints its message and
// aborts, which is how the fuzzer learns that the input is a failure.
void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "MarkupClipboardFuzz: %s\n", what);
        std::abort();
    }
}

// Names the fields that have to survive a round trip; a field added to the record must be added
// here too, or its loss goes unnoticed.
bool same(const TextMarkupClipboardPayload& a, const TextMarkupClipboardPayload& b)
{
    return a.kind == b.kind && a.text == b.text && a.style == b.style && a.rotation == b.rotation;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Borrows the fuzzer's buffer without copying it, so these bytes are valid only during this
    // call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<TextMarkupClipboardPayload> payload = TextMarkupClipboardPayload::decoded(bytes);
    if (!payload)
        return 0;

    const MarkupItem item = payload->markupItem();
    require(isTextKind(item.kind), "a pasted item is not a text or note item");
    require(item.text.size() <= MarkupItem::maximumTextLength, "a pasted text is longer than an item holds");
    require(item.style.fontSize >= MarkupStyle::minimumFontSize && item.style.fontSize <= MarkupStyle::maximumFontSize,
            "a pasted font size is out of range");
    require(item.style.lineWidth >= 0 && item.style.lineWidth <= MarkupStyle::maximumLineWidth,
            "a pasted line width is out of range");
    require(std::isfinite(item.rotation), "a pasted rotation is not finite");

    const std::optional<QByteArray> encoded = payload->encoded();
    require(encoded.has_value(), "an accepted record cannot be written back");
    const std::optional<TextMarkupClipboardPayload> reread = TextMarkupClipboardPayload::decoded(*encoded);
    require(reread && same(*reread, *payload), "a record written back reads differently");
    // Compares bytes, not fields, so this also catches an encoding that varies between two
    // writings of equal records.
    require(reread->encoded() == encoded, "a record written twice gives other bytes");

    // The pasted item copied again is the same item when pasted once more.
    const std::optional<TextMarkupClipboardPayload> copied = TextMarkupClipboardPayload::fromItem(item);
    require(copied.has_value(), "a pasted item cannot be copied");
    const std::optional<QByteArray> copiedBytes = copied->encoded();
    require(copiedBytes.has_value(), "a pasted item's record cannot be written");
    const std::optional<TextMarkupClipboardPayload> pastedAgain = TextMarkupClipboardPayload::decoded(*copiedBytes);
    // Compares whole items, so whatever the item's own equality covers must come through the copy.
    require(pastedAgain && pastedAgain->markupItem() == item, "a pasted item copied and pasted again differs");
    return 0;
}
