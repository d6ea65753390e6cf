// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a stored annotation is. Hashable: it keys the privacy effect cache.

namespace quillet {

enum class MarkupItemKind {
    sketch,
    draw,
    line,
    arrow,
    rectangle,
    ellipse,
    text,
    signature,
    note,
    backgroundRemoval,
    mosaic,
    blur,
};

inline bool isTextKind(MarkupItemKind kind)
{
    return kind == MarkupItemKind::text || kind == MarkupItemKind::note;
}

inline bool isPrivacyKind(MarkupItemKind kind)
{
    return kind == MarkupItemKind::mosaic || kind == MarkupItemKind::blur;
}

} // namespace quillet
