// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a link or an outline entry of a PDF leads: a place in the same document, or an address
// outside it. Launch actions, scripts, links into other files and every other kind of action are
// never kept, so nothing above the engine can follow them.

#include "platform/DesktopServices.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillet {

struct PdfDestination {
    int pageIndex = -1;
    // The point to bring into view, in unrotated page space (points, top-left origin); a missing
    // coordinate leaves that axis as the reader has it.
    std::optional<double> left;
    std::optional<double> top;
    bool operator==(const PdfDestination&) const = default;
};

struct PdfLink {
    QRectF area; // unrotated page space
    std::optional<PdfDestination> destination;
    QString uri; // when it leads outside the document
    bool operator==(const PdfLink&) const = default;
};

// The address a link's URI may be opened at through the desktop: http, https and mailto only.
inline std::optional<QUrl> openableLinkURL(const QString& uri)
{
    const QUrl url(uri.trimmed(), QUrl::StrictMode);
    if (!DesktopServices::mayOpenURL(url))
        return std::nullopt;
    return url;
}

struct PdfOutlineItem {
    QString title;
    std::optional<PdfDestination> destination;
    QString uri; // an entry leading outside the document
    bool isOpen = false; // shown expanded at first
    QList<PdfOutlineItem> children;
    bool operator==(const PdfOutlineItem&) const = default;
};

} // namespace quillet
