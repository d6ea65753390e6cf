// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/PdfPassword.h"

#include <algorithm>
#include <string.h>

namespace quillet::PdfPassword {

namespace {

bool isContinuation(char byte)
{
    return (uchar(byte) & 0xC0) == 0x80;
}

// How many of the bytes to keep so that at most `most` remain, ending between characters.
qsizetype keptLength(const QByteArray& bytes, qsizetype most)
{
    if (bytes.size() <= most)
        return bytes.size();
    qsizetype end = most;
    // A character is at most four bytes; bytes that are not UTF-8 lose no more than three.
    for (int i = 0; i < 3 && end > 0 && isContinuation(bytes[end]); ++i)
        --end;
    return end;
}

} // namespace

QList<QByteArray> candidates(const QString& typed)
{
    QByteArray utf8 = typed.toUtf8();
    QList<QByteArray> result{QByteArray(utf8.constData(), keptLength(utf8, utf8Limit))};
    const bool singleByte = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x100; });
    const bool ascii = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (singleByte && !ascii) {
        QByteArray latin1 = typed.toLatin1();
        result.append(QByteArray(latin1.constData(), std::min(latin1.size(), singleByteLimit)));
        wipe(latin1);
    }
    wipe(utf8);
    return result;
}

QByteArray bounded(const QByteArray& password)
{
    if (password.size() <= utf8Limit)
        return password;
    return QByteArray(password.constData(), keptLength(password, utf8Limit));
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty() && bytes.isDetached())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace quillet::PdfPassword
