// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupClipboard.h"

#include "markup/TextMarkupClipboardPayload.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QUuid>

namespace quillet {

// Copies markup items to the system clipboard and decides what a paste gives back. Copying stores
// the items in function-local statics as well as on the clipboard, and a flag remembers which of
// the two kinds of copy came last. Pasting looks for this process's token first, then for a
// decodable text record, and last falls back on the statics. The paste test follows the same order
// without counting a paste, so the two must be changed together.
const QString MarkupClipboard::itemsMimeType = QStringLiteral("com.local.quillet.markup-items");

namespace {
// The items of this process's last copy that a record cannot carry, and the token that names
// them on the clipboard.
struct CopiedItems {
    QList<MarkupItem> items;
    // Empty until the first copy of this kind; readers must check that before comparing.
    QByteArray token;
    // Pastes made so far of this copy, handed out with each paste and set back to 0 by the next
    // copy.
    int pastes = 0;
};

CopiedItems& copiedItems()
{
    static CopiedItems copied;
    return copied;
}

// Whether the last copy was of such items rather than of a lone text item.
bool& lastCopyWasItems()
{
    static bool items = false;
    return items;
}
} // namespace

std::optional<MarkupItem>& MarkupClipboard::copiedMarkupItem()
{
    static std::optional<MarkupItem> item;
    return item;
}

bool MarkupClipboard::copy(const MarkupItem& item)
{
    // No payload means that the item is not one a record can carry; nothing has been changed yet
    // at this point.
    const std::optional<TextMarkupClipboardPayload> payload = TextMarkupClipboardPayload::fromItem(item);
    if (!payload)
        return false;
    copiedMarkupItem() = item;
    lastCopyWasItems() = false;
    // One QMimeData holds both, so the clipboard never shows the record without the text.
    auto* data = new QMimeData;
    data->setText(item.text);
    if (const std::optional<QByteArray> json = payload->encoded())
        data->setData(TextMarkupClipboardPayload::mimeType, *json);
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

bool MarkupClipboard::copy(const QList<MarkupItem>& items)
{
    if (items.isEmpty())
        return false;
    // A lone item that the record cannot carry falls through and is copied by token like a larger
    // selection.
    if (items.size() == 1 && copy(items.first()))
        return true;
    QStringList texts;
    for (const MarkupItem& item : items)
        if (isTextKind(item.kind) && !item.text.isEmpty())
            texts.append(item.text);
    CopiedItems& copied = copiedItems();
    copied.items = items;
    copied.pastes = 0;
    // A fresh UUID for each copy keeps an older token still on the clipboard from matching the
    // newer items.
    copied.token = QByteArray::number(QCoreApplication::applicationPid()) + ' ' + QUuid::createUuid().toByteArray();
    lastCopyWasItems() = true;
    auto* data = new QMimeData;
    data->setText(texts.join(QLatin1Char('\n')));
    data->setData(itemsMimeType, copied.token);
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

std::optional<MarkupItem> MarkupClipboard::pasteCandidate()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasFormat(TextMarkupClipboardPayload::mimeType)) {
        const std::optional<TextMarkupClipboardPayload> payload
            = TextMarkupClipboardPayload::decoded(data->data(TextMarkupClipboardPayload::mimeType));
        if (payload)
            return payload->markupItem();
    }
    // Reached when there is no record or when it fails to decode.
    return copiedMarkupItem();
}

std::optional<MarkupClipboard::Paste> MarkupClipboard::paste()
{
    // Held by reference because the post-increment below has to persist: the first paste of a copy
    // reports 0 earlier pastes, the second 1.
    CopiedItems& copied = copiedItems();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // QMimeData returns empty bytes for an absent format, which would equal an empty token; hence
    // the check that a token exists.
    const bool ours = data && !copied.token.isEmpty() && data->data(itemsMimeType) == copied.token;
    // The record must decode to count, so a damaged one does not block the fallback to the stored
    // items.
    const bool record = data && data->hasFormat(TextMarkupClipboardPayload::mimeType)
        && TextMarkupClipboardPayload::decoded(data->data(TextMarkupClipboardPayload::mimeType));
    // Without either on the clipboard, the last copy made here stands in.
    if (ours || (!record && lastCopyWasItems() && !copied.items.isEmpty()))
        return Paste {copied.items, false, copied.pastes++};
    const std::optional<MarkupItem> item = pasteCandidate();
    if (!item || !isTextKind(item->kind))
        return std::nullopt;
    return Paste {{*item}, true, 0};
}

bool MarkupClipboard::canPaste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const CopiedItems& copied = copiedItems();
    if (data && !copied.token.isEmpty() && data->data(itemsMimeType) == copied.token)
        return true;
    if (data && data->hasFormat(TextMarkupClipboardPayload::mimeType)
        && TextMarkupClipboardPayload::decoded(data->data(TextMarkupClipboardPayload::mimeType)))
        return true;
    // The flag picks which stored copy stands in, as in paste(): the items or the lone text item.
    if (lastCopyWasItems())
        return !copied.items.isEmpty();
    const std::optional<MarkupItem>& backup = copiedMarkupItem();
    return backup && isTextKind(backup->kind);
}

} // namespace quillet
