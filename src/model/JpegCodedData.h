#pragma once
// The libjpeg adapter for one question libvips cannot answer: whether a JPEG's coded data
// covers the whole image. libvips 8.14 decodes a file whose data ends early (cut short, with or
// without an end marker after the cut, or a header declaring more rows than were coded) into
// grey rows and reports success, and its strict mode also refuses harmless warnings such as
// extraneous bytes before a marker. Any thread.

#include <QByteArray>

namespace quillet::JpegCodedData {

// False when the file is not a JPEG libjpeg can read, or when libjpeg reports that coded data
// ran out or is corrupt ("premature end of data segment", "premature end of JPEG file", a lost
// restart marker, a bad Huffman code). Decodes at one eighth of the size, discarding the rows.
bool isComplete(const QByteArray& path);

} // namespace quillet::JpegCodedData
