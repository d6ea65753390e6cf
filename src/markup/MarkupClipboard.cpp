#include "markup/MarkupClipboard.h"

#include "markup/TextMarkupClipboardPayload.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillet {

std::optional<MarkupItem>& MarkupClipboard::copiedMarkupItem()
{
    static std::optional<MarkupItem> item;
    return item;
}

bool MarkupClipboard::copy(const MarkupItem& item)
{
    const std::optional<TextMarkupClipboardPayload> payload = TextMarkupClipboardPayload::fromItem(item);
    if (!payload)
        return false;
    copiedMarkupItem() = item;
    // One QMimeData holds both, so the clipboard never shows the record without the text.
    auto* data = new QMimeData;
    data->setText(item.text);
    if (const std::optional<QByteArray> json = payload->encoded())
        data->setData(TextMarkupClipboardPayload::mimeType, *json);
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
    return copiedMarkupItem();
}

} // namespace quillet
