// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DocumentWindowPayload.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet {

// Turns a payload into compact JSON and back, and hashes it for use as a key. Encoding writes the
// id in upper case without braces and the URLs percent-encoded, in list order. Decoding checks
// each part before taking it and gives up at the first bad one, so the caller gets a whole payload
// or none.
QByteArray DocumentWindowPayload::encoded() const
{
    QJsonArray list;
    for (const QUrl& url : urls)
        list.append(url.toString(QUrl::FullyEncoded));
    QJsonObject record{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
                       {QStringLiteral("urls"), list}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<DocumentWindowPayload> DocumentWindowPayload::decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const QJsonValue id = record.value(QStringLiteral("id"));
    const QJsonValue urls = record.value(QStringLiteral("urls"));
    if (!id.isString() || !urls.isArray())
        return std::nullopt;
    DocumentWindowPayload payload;
    payload.id = QUuid::fromString(id.toString());
    // Text that is not a UUID parses to a null one, so this check also rejects malformed ids.
    if (payload.id.isNull())
        return std::nullopt;
    for (const QJsonValue& value : urls.toArray()) {
        if (!value.isString())
            return std::nullopt;
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        payload.urls.append(url);
    }
    return payload;
}

// Covers the same fields as operator==, so equal payloads hash alike under one seed. The URLs are
// combined in list order, since lists in a different order are not equal either.
size_t qHash(const DocumentWindowPayload& payload, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, payload.id);
    seed = combine(seed, payload.urls.size());
    for (const QUrl& url : payload.urls)
        seed = combine(seed, url);
    return seed;
}

} // namespace quillet
