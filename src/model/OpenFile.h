// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a window's open-file list.

#include <QUrl>
#include <QUuid>

namespace quillet {

enum class DocKind { none, pdf, image };
enum class ViewerMode { single, contactSheet };

struct OpenFile {
    QUuid id;
    QUrl url; // standardized; the only field that changes (save under a new name)
    DocKind kind = DocKind::none;
    int pageCount = 1;

    bool operator==(const OpenFile&) const = default;
};

} // namespace quillet
