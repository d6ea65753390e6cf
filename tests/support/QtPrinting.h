// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Readable GoogleTest output for Qt values.

#include <QString>
#include <QUrl>
#include <optional>
#include <ostream>

// Writes Qt strings and URLs to a stream as UTF-8 text, with strings in quotes and an absent
// optional string as (none), for GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << url.toString().toStdString();
}

inline void PrintTo(const std::optional<QString>& text, std::ostream* os)
{
    if (text)
        PrintTo(*text, os);
    else
        *os << "(none)";
}
