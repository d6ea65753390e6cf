#pragma once
// Where a PDF search stands: the focused match (1-based, 0 for none) of how many.

namespace quillet {

struct PDFSearchStatus {
    int current = 0;
    int total = 0;
    bool operator==(const PDFSearchStatus&) const = default;
};

} // namespace quillet
