#pragma once
// Bitmaps big enough that their first touch costs more than filling them.

#include <QImage>

namespace quillet {

// An opaque-ready Format_ARGB32_Premultiplied bitmap of freshly mapped memory, in huge pages
// where the system offers them: a 24-megapixel image otherwise costs some twenty thousand page
// faults on first touch, a good part of its decode. Null when memory runs out.
QImage newLargeBitmap(int width, int height);

} // namespace quillet
