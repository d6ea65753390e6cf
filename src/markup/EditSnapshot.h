// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One step of a canvas's edit history: what undoing (or redoing) it brings back. Items, turns and
// mirrors always; the pixels, with the raster-edit mark and the adjustments they were shown with,
// only for a step that replaced them (a resize, a crop), so a step taken while a reduced decode
// stood in for the image never brings that back.

#include "markup/ImageAdjustments.h"
#include "markup/MarkupItem.h"

#include <QImage>
#include <QList>
#include <optional>

namespace quillet {

struct EditSnapshot {
    QList<MarkupItem> markupItems;
    int quarterTurns = 0;
    bool isMirroredHorizontally = false;
    bool isMirroredVertically = false;
    struct Pixels {
        QImage image;
        bool hasRasterEdits = false;
        ImageAdjustments imageAdjustments;
    };
    std::optional<Pixels> pixels;
};

} // namespace quillet
