// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Passwords as the PDF engines take them. AES-256 documents (revision 6) hash at most 127
// bytes of UTF-8 and the older revisions 32 bytes of a single-byte encoding; poppler's hash
// overruns its buffer on anything longer, so nothing longer ever reaches it.

#include <QByteArray>
#include <QList>
#include <QString>

namespace quillet::PdfPassword {

constexpr qsizetype utf8Limit = 127;
constexpr qsizetype singleByteLimit = 32;

// The encodings a typed password is tried in, in order: its UTF-8, cut to 127 bytes between
// characters, then, when it is Latin-1 text that encodes differently, its first 32 Latin-1
// bytes. Fresh arrays of the caller's alone.
QList<QByteArray> candidates(const QString& typed);
// At most 127 bytes; a UTF-8 character that would cross the bound is left out whole.
QByteArray bounded(const QByteArray& password);
// Overwrites the bytes when this array is their only holder (a shared buffer is another
// holder's too), then empties it.
void wipe(QByteArray& bytes);

} // namespace quillet::PdfPassword
