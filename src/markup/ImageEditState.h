// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything about one image apart from its pixels: how it is placed and fitted, its markup and
// its colour adjustments. The canvas holds one, the model remembers one per file while another
// is shown, and the save pipeline flattens an image with one.

#include "markup/ImageAdjustments.h"
#include "markup/ImagePlacement.h"
#include "markup/MarkupItem.h"

#include <QList>

namespace quillet {

struct ImageEditState : ImagePlacement {
    bool fitsWindow = true;
    QList<MarkupItem> markupItems;
    ImageAdjustments imageAdjustments;

    // True when saving would change the pixels: turns, mirroring, items or adjustments.
    bool changesPixels() const
    {
        return quarterTurns % 4 != 0 || isMirroredHorizontally || isMirroredVertically || !markupItems.isEmpty()
            || !imageAdjustments.isNeutral();
    }
};

} // namespace quillet
