// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupTextLayout.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace quillet;

namespace {
// Checks which installed typeface a piece of text really ends up in, by asking Qt for the glyphs
// it picked and not for the family that was requested. A style's family goes through
// MarkupTextLayout::font, a throwaway QTextLayout shapes a short sample, and the face names of its
// glyph runs are compared. The same family and text also go through MarkupTextLayout itself, so
// the drawn outline is checked beside the font. The expected names are Noto faces, so the results
// depend on the fonts installed where the tests run.
MarkupItem textItem(const QString& family, const QString& text)
{
    MarkupItem item{MarkupItemKind::text, {QPointF(0, 0)}, text, {}, 0};
    item.style.fontFamily = family;
    return item;
}

// The families the glyphs of `text` are actually taken from.
QStringList glyphFamilies(const QFont& font, const QString& text)
{
    // Glyph runs exist only after a line has been laid out, so the begin, create and end calls
    // must come before glyphRuns. Qt starts a new run where the face changes, so text that needs a
    // fallback for some characters gives more than one entry.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns())
        families << run.rawFont().familyName();
    return families;
}
} // namespace

TEST(MarkupTextLayout, EveryOfferedFamilyIsSetInAnInstalledFaceOfItsDesign)
{
    const QStringList offered{QStringLiteral("Helvetica"), QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                              QStringLiteral("Courier New"), QStringLiteral("PingFang SC")};
    QHash<QString, QString> latinFace;
    for (const QString& family : offered) {
        MarkupStyle style;
        style.fontFamily = family;
        const QFont font = MarkupTextLayout::font(style, 64);
        EXPECT_FALSE(font.families().isEmpty()) << family.toStdString();
        const QStringList faces = glyphFamilies(font, QStringLiteral("Quill"));
        // One entry means that the whole word came from a single face. The assertion also stops
        // the test before first() could be called on an empty list.
        ASSERT_EQ(faces.size(), 1) << family.toStdString();
        latinFace.insert(family, faces.first());
        EXPECT_FALSE(MarkupTextLayout(textItem(family, QStringLiteral("Quill")), 24).outline().isEmpty());
    }
    // A missing serif or typewriter family is not drawn in the sans-serif stand-in.
    EXPECT_NE(latinFace[QStringLiteral("Times New Roman")], latinFace[QStringLiteral("Helvetica")]);
    EXPECT_NE(latinFace[QStringLiteral("Courier New")], latinFace[QStringLiteral("Helvetica")]);
    MarkupStyle typewriter;
    typewriter.fontFamily = QStringLiteral("Courier New");
    EXPECT_TRUE(QFontInfo(MarkupTextLayout::font(typewriter, 64)).fixedPitch());
    EXPECT_TRUE(latinFace[QStringLiteral("PingFang SC")].startsWith(QStringLiteral("Noto Sans CJK SC")));
}

TEST(MarkupTextLayout, ChineseCharactersAreDrawnInSimplifiedChineseNotoWhateverTheFamily)
{
    struct Case {
        QString family;
        QString cjkFace;
    };
    const QList<Case> cases{{QStringLiteral("Helvetica"), QStringLiteral("Noto Sans CJK SC")},
                            {QStringLiteral("Times New Roman"), QStringLiteral("Noto Serif CJK SC")},
                            {QStringLiteral("Courier New"), QStringLiteral("Noto Sans Mono CJK SC")},
                            {QStringLiteral("No Such Family"), QStringLiteral("Noto Sans CJK SC")}};
    // 骨 is drawn differently in the Chinese and the Japanese forms of the same typeface.
    const QString chinese = QStringLiteral("骨");
    for (const Case& c : cases) {
        MarkupStyle style;
        style.fontFamily = c.family;
        const QStringList faces = glyphFamilies(MarkupTextLayout::font(style, 64), chinese);
        ASSERT_EQ(faces.size(), 1) << c.family.toStdString();
        EXPECT_EQ(faces.first(), c.cjkFace) << c.family.toStdString();

        // The outline that the screen and the saved file both draw has those very glyphs.
        QFont reference(c.cjkFace);
        // The reference must match the 128 pixels given to the layout below. Hinting is off
        // because it would shift the outline to fit the pixel grid.
        reference.setPixelSize(128);
        reference.setHintingPreference(QFont::PreferNoHinting);
        QPainterPath expected;
        expected.addText(0, 0, reference, chinese);
        const MarkupTextLayout layout(textItem(c.family, chinese), 128);
        // Compares the extents in whole pixels, not the two paths point by point.
        EXPECT_EQ(layout.outline().boundingRect().toAlignedRect(), expected.boundingRect().toAlignedRect())
            << c.family.toStdString();
    }
}
