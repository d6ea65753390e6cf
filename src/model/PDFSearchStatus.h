// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a PDF search stands: the focused match (1-based, 0 for none) of how many, or still
// running, its result announced when it is in.

namespace quillet {

struct PDFSearchStatus {
    int current = 0;
    int total = 0;
    bool pending = false;
    bool operator==(const PDFSearchStatus&) const = default;
};

} // namespace quillet
