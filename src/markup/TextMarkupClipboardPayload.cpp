#include "markup/TextMarkupClipboardPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillet {

const QString TextMarkupClipboardPayload::mimeType = QStringLiteral("com.local.quillet.text-markup");

namespace {
// A compact JSON writer that keeps keys in the order they are written (QJsonDocument sorts).
class JsonWriter {
public:
    bool failed = false;
    QByteArray out;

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
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr - buffer);
    }

    void string(const QString& value)
    {
        separate();
        pendingComma = true;
        out += '"';
        for (const char c : value.toUtf8()) {
            const auto u = static_cast<unsigned char>(c);
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (u < 0x20)
                    out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
                else
                    out += c;
            }
        }
        out += '"';
    }

private:
    bool pendingComma = false;
    void separate()
    {
        if (pendingComma)
            out += ',';
    }
};

void writeComponents(JsonWriter& json, const char* name, const std::optional<QList<double>>& rgba)
{
    if (!rgba)
        return;
    json.key(name);
    json.beginArray();
    for (double c : *rgba)
        json.number(c);
    json.endArray();
}

std::optional<QColor> colorFromComponents(const std::optional<QList<double>>& rgba)
{
    if (!rgba || rgba->size() != 4)
        return std::nullopt;
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit((*rgba)[0])), float(unit((*rgba)[1])),
                            float(unit((*rgba)[2])), float(unit((*rgba)[3])));
}

// Field readers that report a missing key or a wrong type.
struct JsonReader {
    const QJsonObject& object;
    bool ok = true;

    QString string(const char* name)
    {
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
                ok = false;
                return std::nullopt;
            }
            values.append(element.toDouble());
        }
        return values;
    }
};
} // namespace

TextMarkupClipboardPayload::Style::Style(const MarkupStyle& style)
    : strokeColor(rawValue(style.strokeColor))
    , fillColor(rawValue(style.fillColor))
    , customStrokeRGBA(components(style.customStrokeColor))
    , customFillRGBA(components(style.customFillColor))
    , lineWidth(style.lineWidth)
    , dashStyle(rawValue(style.dashStyle))
    , arrowAtStart(style.arrowAtStart)
    , arrowAtEnd(style.arrowAtEnd)
    , hasShadow(style.hasShadow)
    , fontSize(style.fontSize)
    , fontFamily(style.fontFamily)
    , isBold(style.isBold)
    , isItalic(style.isItalic)
    , isUnderlined(style.isUnderlined)
    , textAlignment(style.textAlignment)
{
}

MarkupStyle TextMarkupClipboardPayload::Style::markupStyle() const
{
    MarkupStyle style;
    style.strokeColor = markupColorFromRawValue(strokeColor).value_or(MarkupColor::red);
    style.fillColor = markupColorFromRawValue(fillColor).value_or(MarkupColor::clear);
    style.customStrokeColor = colorFromComponents(customStrokeRGBA);
    style.customFillColor = colorFromComponents(customFillRGBA);
    style.lineWidth = lineWidth;
    style.privacyBrushSize = 24;
    style.privacyEdgeSoftness = 0;
    style.dashStyle = markupDashStyleFromRawValue(dashStyle).value_or(MarkupDashStyle::solid);
    style.arrowAtStart = arrowAtStart;
    style.arrowAtEnd = arrowAtEnd;
    style.hasShadow = hasShadow;
    style.fontSize = fontSize;
    style.fontFamily = fontFamily;
    style.isBold = isBold;
    style.isItalic = isItalic;
    style.isUnderlined = isUnderlined;
    style.textAlignment = textAlignment;
    return style;
}

std::optional<QList<double>> TextMarkupClipboardPayload::components(const std::optional<QColor>& color)
{
    if (!color || !color->isValid())
        return std::nullopt;
    const QColor rgb = color->toRgb();
    if (!rgb.isValid())
        return std::nullopt;
    return QList<double>{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<TextMarkupClipboardPayload> TextMarkupClipboardPayload::fromItem(const MarkupItem& item)
{
    if (!isTextKind(item.kind))
        return std::nullopt;
    TextMarkupClipboardPayload payload;
    payload.kind = item.kind == MarkupItemKind::note ? QStringLiteral("note") : QStringLiteral("text");
    payload.text = item.text;
    payload.style = Style(item.style);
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
    if (item.text.size() < text.size() && item.text.back().isHighSurrogate())
        item.text.chop(1);
    item.style = style.markupStyle();
    item.style.fontSize = std::clamp(item.style.fontSize, MarkupStyle::minimumFontSize, MarkupStyle::maximumFontSize);
    item.style.lineWidth = std::clamp(item.style.lineWidth, 0.0, MarkupStyle::maximumLineWidth);
    item.rotation = std::isfinite(rotation) ? rotation : 0;
    return item;
}

std::optional<QByteArray> TextMarkupClipboardPayload::encoded() const
{
    JsonWriter json;
    json.beginObject();
    json.key("kind");
    json.string(kind);
    json.key("text");
    json.string(text);
    json.key("style");
    json.beginObject();
    json.key("strokeColor");
    json.string(style.strokeColor);
    json.key("fillColor");
    json.string(style.fillColor);
    writeComponents(json, "customStrokeRGBA", style.customStrokeRGBA);
    writeComponents(json, "customFillRGBA", style.customFillRGBA);
    json.key("lineWidth");
    json.number(style.lineWidth);
    json.key("dashStyle");
    json.string(style.dashStyle);
    json.key("arrowAtStart");
    json.boolean(style.arrowAtStart);
    json.key("arrowAtEnd");
    json.boolean(style.arrowAtEnd);
    json.key("hasShadow");
    json.boolean(style.hasShadow);
    json.key("fontSize");
    json.number(style.fontSize);
    json.key("fontFamily");
    json.string(style.fontFamily);
    json.key("isBold");
    json.boolean(style.isBold);
    json.key("isItalic");
    json.boolean(style.isItalic);
    json.key("isUnderlined");
    json.boolean(style.isUnderlined);
    json.key("textAlignment");
    json.number(style.textAlignment);
    json.endObject();
    json.key("rotation");
    json.number(rotation);
    json.endObject();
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
    if (!root.value(QLatin1String("style")).isObject())
        return std::nullopt;
    const QJsonObject styleObject = root.value(QLatin1String("style")).toObject();

    TextMarkupClipboardPayload payload;
    JsonReader top{root};
    payload.kind = top.string("kind");
    payload.text = top.string("text");
    payload.rotation = top.number("rotation");

    JsonReader s{styleObject};
    Style& style = payload.style;
    style.strokeColor = s.string("strokeColor");
    style.fillColor = s.string("fillColor");
    style.customStrokeRGBA = s.numbers("customStrokeRGBA");
    style.customFillRGBA = s.numbers("customFillRGBA");
    style.lineWidth = s.number("lineWidth");
    style.dashStyle = s.string("dashStyle");
    style.arrowAtStart = s.boolean("arrowAtStart");
    style.arrowAtEnd = s.boolean("arrowAtEnd");
    style.hasShadow = s.boolean("hasShadow");
    style.fontSize = s.number("fontSize");
    style.fontFamily = s.string("fontFamily");
    style.isBold = s.boolean("isBold");
    style.isItalic = s.boolean("isItalic");
    style.isUnderlined = s.boolean("isUnderlined");
    style.textAlignment = s.integer("textAlignment");
    if (!top.ok || !s.ok)
        return std::nullopt;
    return payload;
}

} // namespace quillet
