// SPDX-License-Identifier: GPL-3.0-or-later
#include "markup/MarkupTextLayout.h"

#include <QCache>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>

#include <mutex>

namespace quillet {

namespace {
constexpr int referenceSize = 128;

struct ReferenceShape {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    double underlinePosition = 0;
    double underlineThickness = 0;
    QPainterPath outline;
};

bool looksSerif(const QString& family)
{
    static const QStringList serifWords{QStringLiteral("Serif"), QStringLiteral("Roman"), QStringLiteral("Times"),
                                        QStringLiteral("Georgia"), QStringLiteral("Song"), QStringLiteral("Ming"),
                                        QStringLiteral("Mincho")};
    for (const QString& word : serifWords)
        if (family.contains(word, Qt::CaseInsensitive) && !family.contains(QStringLiteral("Sans"), Qt::CaseInsensitive))
            return true;
    return false;
}

// The families a style's text is set in: the named family when it is installed, else the closest
// installed one (fontconfig's aliases put metric-compatible faces in for the usual Windows and
// Mac families), then Noto CJK in the matching design for every Chinese character, so Chinese
// text never takes Japanese glyph forms or a face without the character.
QStringList fallbackFamilies(const QString& family)
{
    static std::once_flag substitutions;
    std::call_once(substitutions, [] {
        // A CJK family fontconfig knows no stand-in for.
        QFont::insertSubstitution(QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"));
    });
    thread_local QHash<QString, QStringList> resolved;
    auto known = resolved.constFind(family);
    if (known != resolved.constEnd())
        return *known;
    const QFontInfo match{QFont(family)};
    QString cjk = QStringLiteral("Noto Sans CJK SC");
    if (match.fixedPitch())
        cjk = QStringLiteral("Noto Sans Mono CJK SC");
    else if (looksSerif(family) || looksSerif(match.family()))
        cjk = QStringLiteral("Noto Serif CJK SC");
    QStringList families{match.family()};
    if (!match.family().startsWith(cjk))
        families << cjk;
    resolved.insert(family, families);
    return families;
}

const ReferenceShape& referenceShape(const QString& string, const MarkupStyle& style)
{
    thread_local QCache<QString, ReferenceShape> cache(4096);
    const QString key = style.fontFamily + QChar(0) + QChar(style.isBold ? u'b' : u'-')
        + QChar(style.isItalic ? u'i' : u'-') + QChar(0) + string;
    if (ReferenceShape* hit = cache.object(key))
        return *hit;
    const QFont font = MarkupTextLayout::font(style, referenceSize);
    const QFontMetricsF metrics(font);
    auto* shape = new ReferenceShape;
    shape->width = metrics.horizontalAdvance(string);
    shape->ascent = metrics.ascent();
    shape->descent = metrics.descent();
    shape->underlinePosition = metrics.underlinePos();
    shape->underlineThickness = std::max(metrics.lineWidth(), 1.0);
    shape->outline.addText(0, 0, font, string);
    cache.insert(key, shape);
    return *cache.object(key);
}
} // namespace

MarkupTextLayout::MarkupTextLayout(const MarkupItem& item, double size)
    : m_string(displayString(item))
    , m_size(size)
{
    const ReferenceShape& shape = referenceShape(m_string, item.style);
    const double k = size / referenceSize;
    m_width = shape.width * k;
    m_ascent = shape.ascent * k;
    m_descent = shape.descent * k;
    m_underlinePosition = shape.underlinePosition * k;
    m_underlineThickness = shape.underlineThickness * k;
    m_referenceOutline = shape.outline;
}

QString MarkupTextLayout::displayString(const MarkupItem& item)
{
    return item.kind == MarkupItemKind::note ? QStringLiteral("✎ ") + item.text : item.text;
}

QFont MarkupTextLayout::font(const MarkupStyle& style, int pixelSize)
{
    QFont font;
    font.setFamilies(fallbackFamilies(style.fontFamily));
    font.setPixelSize(pixelSize);
    font.setBold(style.isBold);
    font.setItalic(style.isItalic);
    // Unhinted metrics scale linearly, so one reference size serves every zoom.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

double MarkupTextLayout::referenceScale() const
{
    return m_size / referenceSize;
}

QPainterPath MarkupTextLayout::outline() const
{
    return QTransform::fromScale(referenceScale(), referenceScale()).map(m_referenceOutline);
}

} // namespace quillet
