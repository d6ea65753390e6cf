#pragma once
// The clipboard record of a copied text or note item: kind, text, style and rotation as compact
// JSON, keys in a fixed order and numbers in their shortest round-trip form. Points and the
// privacy brush settings are not carried. Reading accepts the keys in any order.

#include "markup/MarkupItem.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace quillet {

struct TextMarkupClipboardPayload {
    static const QString mimeType; // "com.local.quillet.text-markup"

    struct Style {
        QString strokeColor = QStringLiteral("red");
        QString fillColor = QStringLiteral("clear");
        std::optional<QList<double>> customStrokeRGBA;
        std::optional<QList<double>> customFillRGBA;
        double lineWidth = 3;
        QString dashStyle = QStringLiteral("solid");
        bool arrowAtStart = false;
        bool arrowAtEnd = false;
        bool hasShadow = false;
        double fontSize = 24;
        QString fontFamily = QStringLiteral("Helvetica");
        bool isBold = false;
        bool isItalic = false;
        bool isUnderlined = false;
        int textAlignment = 1;

        Style() = default;
        explicit Style(const MarkupStyle& style);
        // Unknown names fall back to red, clear and solid; a colour array of any length but
        // four is no colour.
        MarkupStyle markupStyle() const;
    };

    QString kind; // "note" or "text"
    QString text;
    Style style;
    double rotation = 0;

    // Red, green, blue and alpha from 0 to 1; none for no colour or one that cannot be made RGB.
    static std::optional<QList<double>> components(const std::optional<QColor>& color);

    // None for a text or note item only; the item's points are left behind.
    static std::optional<TextMarkupClipboardPayload> fromItem(const MarkupItem& item);
    // A `note` when the kind is exactly "note", else `text`; anchored at (0, 0). The font size is
    // clamped to the canvas's range, the line width and the text's length are bounded.
    MarkupItem markupItem() const;

    // None when a number cannot be written as JSON (not finite).
    std::optional<QByteArray> encoded() const;
    // None for anything but an object with every required key of the right JSON type.
    static std::optional<TextMarkupClipboardPayload> decoded(const QByteArray& data);
};

} // namespace quillet
