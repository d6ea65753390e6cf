// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The clipboard record of a copied text or note item: kind, text, style and rotation as compact
// JSON, keys in a fixed order and numbers in their shortest round-trip form. Points and the
// privacy brush settings are not carried. Reading accepts the keys in any order; unknown colour
// and dash names, and colour arrays of any length but four, read as the style's defaults.

#include "markup/MarkupItem.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet {

struct TextMarkupClipboardPayload {
    static const QString mimeType; // "com.local.quillet.text-markup"

    QString kind; // "note" or "text"
    QString text;
    // The privacy brush settings stay at their defaults: the record leaves them out.
    MarkupStyle style;
    double rotation = 0;

    // None for a text or note item only; the item's points are left behind.
    static std::optional<TextMarkupClipboardPayload> fromItem(const MarkupItem& item);
    // A `note` when the kind is exactly "note", else `text`; anchored at (0, 0). The font size is
    // clamped to the canvas's range, the line width and the text's length are bounded.
    MarkupItem markupItem() const;

    // None when a number cannot be written as JSON (not finite).
    std::optional<QByteArray> encoded() const;
    // None for anything but an object with every required key of the right JSON type.
    static std::optional<TextMarkupClipboardPayload> decoded(const QByteArray& data);
};

} // namespace quillet
