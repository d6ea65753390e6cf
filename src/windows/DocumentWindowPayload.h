// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value a viewer window is opened for: an identity and the files to open in it. Coded as a
// JSON record with exactly the keys "id" and "urls".

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QUuid>
#include <optional>

namespace quillet {

struct DocumentWindowPayload {
    QUuid id;
    QList<QUrl> urls;

    bool operator==(const DocumentWindowPayload&) const = default;

    QByteArray encoded() const;
    // None unless the data is a record with a UUID "id" and an array of URL strings "urls".
    static std::optional<DocumentWindowPayload> decoded(const QByteArray& data);
};

size_t qHash(const DocumentWindowPayload& payload, size_t seed = 0);

} // namespace quillet
