// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/TextMarkupClipboardPayload.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quillet;

namespace {
// These are the exact bytes a default text item must produce, key order included. The malformed
// records further down are cut from the same text by replacement, so a change here must keep their
// search patterns matching.
const QByteArray example = R"({"kind":"text","text":"Hi","style":{"strokeColor":"red","fillColor":"clear","lineWidth":3,"dashStyle":"solid","arrowAtStart":false,"arrowAtEnd":false,"hasShadow":false,"fontSize":24,"fontFamily":"Helvetica","isBold":false,"isItalic":false,"isUnderlined":false,"textAlignment":1},"rotation":0})";

// Style and rotation are left untouched, so the byte comparison also pins the defaults of
// MarkupItem and MarkupStyle: a changed default breaks it just as a changed writer does.
MarkupItem textItem(MarkupItemKind kind, QString text)
{
    MarkupItem item;
    item.kind = kind;
    item.points = {{12, 34}};
    item.text = std::move(text);
    return item;
}
} // namespace

TEST(TextMarkupClipboardPayload, DefaultTextItemWritesTheExampleRecordByteForByte)
{
    const auto payload = TextMarkupClipboardPayload::fromItem(textItem(MarkupItemKind::text, "Hi"));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->encoded(), example);
}

TEST(TextMarkupClipboardPayload, RoundTripKeepsEverythingButPointsAndBrush)
{
    // With a pair of surrogates between two lone ones, which a record from elsewhere may hold.
    MarkupItem note = textItem(MarkupItemKind::note, QStringLiteral("第一行 \"引号\" \\ \n\t\x01") + QChar(0xD83D)
                                                         + QStringLiteral("😀") + QChar(0xDE00));
    // Seventeen significant digits make the exact comparison below fail if the writer rounds its
    // numbers.
    note.rotation = -1.2345678901234567;
    MarkupStyle& s = note.style;
    s.strokeColor = MarkupColor::purple;
    s.fillColor = MarkupColor::yellow;
    // The half alpha matters: a writer or reader that dropped the fourth component would give an
    // opaque colour and fail the style comparison.
    s.customStrokeColor = QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f);
    s.customFillColor = QColor::fromRgbF(1, 0, 0, 1);
    s.lineWidth = 7.5;
    // The record does not carry the two privacy values. Both differ from the 24 and 0 expected
    // after pasting, so a leak into the JSON would show.
    s.privacyBrushSize = 99;
    s.privacyEdgeSoftness = 0.5;
    s.dashStyle = MarkupDashStyle::dotted;
    s.arrowAtStart = s.arrowAtEnd = s.hasShadow = true;
    s.fontSize = 0.1;
    s.fontFamily = QStringLiteral("Noto Sans CJK SC");
    s.isBold = s.isItalic = s.isUnderlined = true;
    s.textAlignment = 2;

    const QByteArray json = *TextMarkupClipboardPayload::fromItem(note)->encoded();
    EXPECT_TRUE(json.contains(R"("kind":"note")"));
    // The trailing comma rules out a longer spelling such as 0.10000000000000001, so the number
    // must be written in its short form.
    EXPECT_TRUE(json.contains(R"("fontSize":0.1,)"));
    const auto back = TextMarkupClipboardPayload::decoded(json);
    ASSERT_TRUE(back);
    // Decoding keeps the size as written. The raise to the minimum happens later, in markupItem(),
    // so the payload and the item differ here on purpose.
    EXPECT_EQ(back->style.fontSize, 0.1);
    const MarkupItem pasted = back->markupItem();
    EXPECT_EQ(pasted.kind, MarkupItemKind::note);
    EXPECT_EQ(pasted.text, note.text);
    EXPECT_EQ(pasted.rotation, note.rotation);
    // The source point (12, 34) is not carried over; a pasted item starts with a single point at
    // the origin, and placing it is left to the caller.
    EXPECT_EQ(pasted.points, QList<QPointF>{QPointF(0, 0)});
    MarkupStyle expected = s;
    expected.privacyBrushSize = 24;
    expected.privacyEdgeSoftness = 0;
    // The item takes the smallest size the canvas draws.
    expected.fontSize = MarkupStyle::minimumFontSize;
    EXPECT_EQ(pasted.style, expected);
}

TEST(TextMarkupClipboardPayload, ReaderAcceptsAnyKeyOrderAndFallsBackOnUnknownNames)
{
    // Names of the right JSON type but with unknown values do not spoil the record: "magenta"
    // becomes red, "teal" becomes clear and "wavy" becomes solid.
    const QByteArray shuffled = R"({"rotation":0.5,"style":{"textAlignment":0,"isUnderlined":false,"isItalic":true,"isBold":false,"fontFamily":"Serif","fontSize":48,"hasShadow":false,"arrowAtEnd":false,"arrowAtStart":false,"dashStyle":"wavy","lineWidth":2,"customStrokeRGBA":[0.1,0.2,0.3],"fillColor":"teal","strokeColor":"magenta"},"text":"x","kind":"Note"})";
    const auto payload = TextMarkupClipboardPayload::decoded(shuffled);
    ASSERT_TRUE(payload);
    const MarkupItem item = payload->markupItem();
    EXPECT_EQ(item.kind, MarkupItemKind::text); // only exactly "note" is a note
    EXPECT_EQ(item.rotation, 0.5);
    EXPECT_EQ(item.style.fontSize, 48);
    EXPECT_TRUE(item.style.isItalic);
    EXPECT_EQ(item.style.strokeColor, MarkupColor::red);
    EXPECT_EQ(item.style.fillColor, MarkupColor::clear);
    EXPECT_EQ(item.style.dashStyle, MarkupDashStyle::solid);
    EXPECT_FALSE(item.style.customStrokeColor); // three numbers are no colour
}

TEST(TextMarkupClipboardPayload, MalformedRecordsAreRejectedWhole)
{
    // Works on a copy of the example, so each bad record differs from a valid one in a single
    // place.
    auto withReplaced = [](const char* from, const char* to) {
        QByteArray json = example;
        json.replace(from, to);
        return json;
    };
    // A missing key, a wrong type, a fraction where a whole number is needed and a non-number
    // inside a colour each reject the whole record, unlike the unknown names above, which fall
    // back.
    const QByteArray bad[] = {
        "not json",
        "[1,2]",
        withReplaced(R"("kind":"text",)", ""),
        withReplaced(R"("fontSize":24)", R"("fontSize":"24")"),
        withReplaced(R"("isBold":false)", R"("isBold":0)"),
        withReplaced(R"("textAlignment":1)", R"("textAlignment":1.5)"),
        withReplaced(R"("lineWidth":3)", R"("lineWidth":3,"customFillRGBA":"red")"),
        withReplaced(R"("lineWidth":3)", R"("lineWidth":3,"customFillRGBA":[1,"a",0,1])"),
        withReplaced(R"("rotation":0)", R"("rotation":null)"),
    };
    for (const QByteArray& json : bad)
        EXPECT_FALSE(TextMarkupClipboardPayload::decoded(json)) << json.constData();
    // For an optional colour null counts as absent, while the null rotation above is an error.
    EXPECT_TRUE(TextMarkupClipboardPayload::decoded(
        withReplaced(R"("lineWidth":3)", R"("lineWidth":3,"customFillRGBA":null)")));
}

TEST(TextMarkupClipboardPayload, NumbersThatJsonCannotHoldFailTheEncoding)
{
    MarkupItem item = textItem(MarkupItemKind::text, "Hi");
    item.rotation = std::numeric_limits<double>::quiet_NaN();
    // The payload itself is created and only the encoding fails, because JSON has no spelling for
    // NaN. Callers therefore have two results to check.
    EXPECT_FALSE(TextMarkupClipboardPayload::fromItem(item)->encoded());
    // Here the refusal comes one step earlier: a rectangle yields no payload at all.
    EXPECT_FALSE(TextMarkupClipboardPayload::fromItem(textItem(MarkupItemKind::rectangle, "")));
}
