// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/TextMarkupClipboardPayload.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace quillet {

// Turns a text or note item into a JSON record and back. On the way out, fromItem copies the
// item's fields and encoded writes them through JsonWriter; on the way in, decoded reads the bytes
// through one JsonReader for the root and one for the style, and markupItem builds the item. Both
// directions walk the styleFields table, so keys and types stay in step. Errors gather in flags
// that are checked once at the end, so a half-read or half-written result must not be used before
// that check. Font size, line width and text length are bounded only in markupItem, not in
// decoded.
const QString TextMarkupClipboardPayload::mimeType = QStringLiteral("com.local.quillet.text-markup");

namespace {
// A compact JSON writer that keeps keys in the order they are written (QJsonDocument sorts).
class JsonWriter {
public:
    // Set by number and never cleared. Once it is true, out lacks a value and is no longer valid
    // JSON, so the caller must drop it.
    bool failed = false;
    QByteArray out;

    // The name is written without escaping, so it must hold no quote, backslash or control
    // character. Clearing pendingComma lets the value follow the colon directly.
    void key(const char* name)
    {
        separate();
        out += '"';
        out += name;
        out += "\":";
        pendingComma = false;
    }
    void beginObject() { separate(); out += '{'; pendingComma = false; }
    void endObject() { out += '}'; pendingComma = true; }
    void beginArray() { separate(); out += '['; pendingComma = false; }
    void endArray() { out += ']'; pendingComma = true; }
    void boolean(bool value) { separate(); out += value ? "true" : "false"; pendingComma = true; }

    void number(double value)
    {
        separate();
        pendingComma = true;
        if (!std::isfinite(value)) {
            failed = true;
            return;
        }
        char buffer[32];
        // Without a precision, to_chars writes the shortest digits that read back as the same
        // double, whatever the locale: 2.0 becomes 2 and 0.1 stays 0.1. The longest double takes
        // 24 characters, so the buffer is large enough. No terminator is written, hence the length
        // from result.ptr.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr - buffer);
    }

    void string(const QString& value)
    {
        separate();
        pendingComma = true;
        out += '"';
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char16_t u = value[i].unicode();
            // Both halves of a pair must be converted together, since neither has a UTF-8 form
            // alone. The extra step of i then skips the low half.
            if (QChar::isHighSurrogate(u) && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                out += QStringView(value).mid(i, 2).toUtf8();
                ++i;
                continue;
            }
            // UTF-8 has no lone surrogate (a record from elsewhere may hold one): the escape
            // keeps it as it was read.
            if (QChar::isSurrogate(u) || u < 0x20) {
                switch (u) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default: out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
                }
            } else if (u == '"') {
                out += "\\\"";
            } else if (u == '\\') {
                out += "\\\\";
            } else {
                out += QStringView(value).mid(i, 1).toUtf8();
            }
        }
        out += '"';
    }

private:
    // True after a finished value or a closed object or array, false after an opening bracket or a
    // key. Each key or value calls separate first, so commas fall only between siblings.
    bool pendingComma = false;
    void separate()
    {
        if (pendingComma)
            out += ',';
    }
};

// Field readers that report a missing key or a wrong type.
struct JsonReader {
    // Held by reference, so the object must outlive the reader.
    const QJsonObject& object;
    // Goes from true to false and never back, so a caller can read all fields and check once. The
    // empty or zero values returned on failure are only placeholders.
    bool ok = true;

    QString string(const char* name)
    {
        // A missing key gives an undefined value, which fails the type test just as a null or a
        // number does.
        const QJsonValue v = object.value(QLatin1String(name));
        if (!v.isString()) {
            ok = false;
            return {};
        }
        return v.toString();
    }
    double number(const char* name)
    {
        const QJsonValue v = object.value(QLatin1String(name));
        if (!v.isDouble()) {
            ok = false;
            return 0;
        }
        return v.toDouble();
    }
    bool boolean(const char* name)
    {
        const QJsonValue v = object.value(QLatin1String(name));
        if (!v.isBool()) {
            ok = false;
            return false;
        }
        return v.toBool();
    }
    int integer(const char* name)
    {
        const double value = number(name);
        // The range is checked before the cast because converting an out-of-range double to int is
        // undefined. 3.0 passes and 3.5 fails. After an earlier failure this returns 0 even for a
        // good value, which does no harm as the record is rejected anyway.
        if (!ok || value != std::floor(value) || value < std::numeric_limits<int>::min()
            || value > std::numeric_limits<int>::max()) {
            ok = false;
            return 0;
        }
        return int(value);
    }
    // Absent or null is no array; anything else must be an array of numbers.
    std::optional<QList<double>> numbers(const char* name)
    {
        const QJsonValue v = object.value(QLatin1String(name));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isArray()) {
            ok = false;
            return std::nullopt;
        }
        QList<double> values;
        for (const QJsonValue& element : v.toArray()) {
            if (!element.isDouble()) {
                // One element of the wrong type fails the whole record, while an array of the
                // wrong length passes here and is dropped by colorFromComponents.
                ok = false;
                return std::nullopt;
            }
            values.append(element.toDouble());
        }
        return values;
    }
};

// Red, green, blue and alpha from 0 to 1; none for no colour or one that cannot be made RGB.
std::optional<QList<double>> components(const std::optional<QColor>& color)
{
    if (!color || !color->isValid())
        return std::nullopt;
    // A colour may be held as HSV or CMYK; the record has only RGB.
    const QColor rgb = color->toRgb();
    if (!rgb.isValid())
        return std::nullopt;
    return QList<double>{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<QColor> colorFromComponents(const std::optional<QList<double>>& rgba)
{
    if (!rgba || rgba->size() != 4)
        return std::nullopt;
    // Qt rejects an alpha outside 0 to 1 and treats other channels outside it as extended RGB.
    // Clamping gives an ordinary colour instead: 1.2, 0, 0, 1 reads as full red.
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit((*rgba)[0])), float(unit((*rgba)[1])),
                            float(unit((*rgba)[2])), float(unit((*rgba)[3])));
}

// The style's keys in record order, each bound to its member: the one list that writing,
// reading and the key order all follow. Colours are written by name, custom colours as RGBA
// arrays (left out when there is none), the dash style by name.
using StyleMember = std::variant<MarkupColor MarkupStyle::*, std::optional<QColor> MarkupStyle::*,
                                 double MarkupStyle::*, MarkupDashStyle MarkupStyle::*, bool MarkupStyle::*,
                                 QString MarkupStyle::*, int MarkupStyle::*>;
struct StyleField {
    const char* key;
    StyleMember member;
};
// Row order is the order of the written keys. Reading requires every key here except the two
// custom colours, so a new row of another type makes decoded refuse records that lack it.
const StyleField styleFields[] = {
    {"strokeColor", &MarkupStyle::strokeColor},
    {"fillColor", &MarkupStyle::fillColor},
    {"customStrokeRGBA", &MarkupStyle::customStrokeColor},
    {"customFillRGBA", &MarkupStyle::customFillColor},
    {"lineWidth", &MarkupStyle::lineWidth},
    {"dashStyle", &MarkupStyle::dashStyle},
    {"arrowAtStart", &MarkupStyle::arrowAtStart},
    {"arrowAtEnd", &MarkupStyle::arrowAtEnd},
    {"hasShadow", &MarkupStyle::hasShadow},
    {"fontSize", &MarkupStyle::fontSize},
    {"fontFamily", &MarkupStyle::fontFamily},
    {"isBold", &MarkupStyle::isBold},
    {"isItalic", &MarkupStyle::isItalic},
    {"isUnderlined", &MarkupStyle::isUnderlined},
    {"textAlignment", &MarkupStyle::textAlignment},
};

void writeStyle(JsonWriter& json, const MarkupStyle& style)
{
    for (const StyleField& field : styleFields) {
        // visit passes the real member pointer, so Value is the member's type and the branches
        // below are chosen at compile time. A new type in StyleMember needs a matching branch here
        // and in readStyle.
        std::visit(
            [&](auto member) {
                const auto& value = style.*member;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::optional<QColor>>) {
                    const std::optional<QList<double>> rgba = components(value);
                    // Leaves only the lambda, before the key is written, so the loop goes on with
                    // the next field and no key is left without a value.
                    if (!rgba)
                        return;
                    json.key(field.key);
                    json.beginArray();
                    for (double c : *rgba)
                        json.number(c);
                    json.endArray();
                } else {
                    json.key(field.key);
                    // bool must be tested before is_arithmetic_v, which is true for it as well;
                    // otherwise flags would be written as 1 or 0, and JsonReader::boolean refuses
                    // numbers.
                    if constexpr (std::is_same_v<Value, bool>)
                        json.boolean(value);
                    else if constexpr (std::is_same_v<Value, QString>)
                        json.string(value);
                    else if constexpr (std::is_arithmetic_v<Value>)
                        json.number(value);
                    else
                        json.string(rawValue(value)); // a colour or dash name
                }
            },
            field.member);
    }
}

// Starts from the default style, so an unknown name leaves the default in place.
MarkupStyle readStyle(JsonReader& json)
{
    MarkupStyle style;
    for (const StyleField& field : styleFields) {
        std::visit(
            [&](auto member) {
                // A reference into the new style, so value still holds the default when a name
                // lookup falls back to it. Custom colours are assigned even when absent, which
                // leaves them empty.
                auto& value = style.*member;
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, std::optional<QColor>>)
                    value = colorFromComponents(json.numbers(field.key));
                else if constexpr (std::is_same_v<Value, bool>)
                    value = json.boolean(field.key);
                else if constexpr (std::is_same_v<Value, QString>)
                    value = json.string(field.key);
                else if constexpr (std::is_same_v<Value, int>)
                    value = json.integer(field.key);
                else if constexpr (std::is_same_v<Value, double>)
                    value = json.number(field.key);
                else if constexpr (std::is_same_v<Value, MarkupColor>)
                    value = markupColorFromRawValue(json.string(field.key)).value_or(value);
                else
                    value = markupDashStyleFromRawValue(json.string(field.key)).value_or(value);
            },
            field.member);
    }
    // Returned even after a failed read, so the caller must look at json.ok before using it.
    return style;
}
} // namespace

std::optional<TextMarkupClipboardPayload> TextMarkupClipboardPayload::fromItem(const MarkupItem& item)
{
    if (!isTextKind(item.kind))
        return std::nullopt;
    TextMarkupClipboardPayload payload;
    payload.kind = item.kind == MarkupItemKind::note ? QStringLiteral("note") : QStringLiteral("text");
    payload.text = item.text;
    payload.style = item.style;
    // The record has no keys for these two, and readStyle leaves them at their defaults. Resetting
    // them here makes a fresh payload agree with its decoded copy.
    payload.style.privacyBrushSize = MarkupStyle().privacyBrushSize;
    payload.style.privacyEdgeSoftness = MarkupStyle().privacyEdgeSoftness;
    payload.rotation = item.rotation;
    return payload;
}

MarkupItem TextMarkupClipboardPayload::markupItem() const
{
    MarkupItem item;
    item.kind = kind == QLatin1String("note") ? MarkupItemKind::note : MarkupItemKind::text;
    item.points = {QPointF(0, 0)};
    // A record from another process may carry any number: keep the item drawable and hittable.
    item.text = text.left(MarkupItem::maximumTextLength);
    // left counts UTF-16 units and may cut a surrogate pair in two; the stray first half is
    // removed. The size test limits this to text that was really cut, so an uncut text keeps its
    // last unit and back is not called on an empty one.
    if (item.text.size() < text.size() && item.text.back().isHighSurrogate())
        item.text.chop(1);
    item.style = style;
    item.style.fontSize = std::clamp(item.style.fontSize, MarkupStyle::minimumFontSize, MarkupStyle::maximumFontSize);
    item.style.lineWidth = std::clamp(item.style.lineWidth, 0.0, MarkupStyle::maximumLineWidth);
    // fromItem copies the rotation unchecked, so an infinite or NaN one can arrive here; it
    // becomes no rotation.
    item.rotation = std::isfinite(rotation) ? rotation : 0;
    return item;
}

std::optional<QByteArray> TextMarkupClipboardPayload::encoded() const
{
    JsonWriter json;
    // Gives {"kind":"text","text":"Hi","style":{…},"rotation":0}. These four names must match the
    // ones decoded reads.
    json.beginObject();
    json.key("kind");
    json.string(kind);
    json.key("text");
    json.string(text);
    json.key("style");
    json.beginObject();
    writeStyle(json, style);
    json.endObject();
    json.key("rotation");
    json.number(rotation);
    json.endObject();
    // One check covers the rotation and every number in the style.
    if (json.failed)
        return std::nullopt;
    return json.out;
}

std::optional<TextMarkupClipboardPayload> TextMarkupClipboardPayload::decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // Also catches a missing style, since an undefined value is no object.
    if (!root.value(QLatin1String("style")).isObject())
        return std::nullopt;
    // A named local, because the style reader below keeps a reference to it.
    const QJsonObject styleObject = root.value(QLatin1String("style")).toObject();

    TextMarkupClipboardPayload payload;
    JsonReader top{root};
    // Any string is accepted as the kind; markupItem treats all but "note" as text.
    payload.kind = top.string("kind");
    payload.text = top.string("text");
    payload.rotation = top.number("rotation");

    JsonReader s{styleObject};
    payload.style = readStyle(s);
    // The readers keep separate flags, so both must be checked: a bad style key does not show in
    // top.ok.
    if (!top.ok || !s.ok)
        return std::nullopt;
    return payload;
}

} // namespace quillet
