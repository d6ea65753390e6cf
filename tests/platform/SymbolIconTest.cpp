// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SymbolIcon.h"

#include "markup/MarkupTool.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The most common opaque colour of a rendered icon, to see which tint it got.
QColor inkOf(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    // Scans row by row and returns the first pixel with full alpha. Pixels on smoothed edges are
    // partly transparent and are passed over, so their rounded colours cannot upset an exact
    // comparison.
    const QImage image = icon.pixmap(QSize(32, 32), mode, state).toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255)
                return c;
        }
    // An icon without any fully opaque pixel gives an invalid colour.
    return {};
}

// Counts pixels whose alpha is above 64, so 65 counts and 64 does not. Faint edge smoothing alone
// therefore does not pass for visible ink.
int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 64;
    return count;
}

// C++ source with its comments blanked out, string and character literals kept.
QString withoutComments(const QString &source)
{
    QString code;
    code.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        // A null character stands in at the end of the text, so the last character can be tested
        // like the others.
        const QChar next = i + 1 < source.size() ? source[i + 1] : QChar();
        if (c == u'/' && next == u'/') {
            // Stops on the newline, which the outer loop then steps over. That is why a newline is
            // added by hand below, keeping the line count right.
            while (i < source.size() && source[i] != u'\n')
                ++i;
            code += u'\n';
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            // Leaves i on the closing slash for the outer loop to step over. A comment that is
            // never closed swallows the rest of the text.
            i = end < 0 ? source.size() : end + 1;
            // The space keeps the words on either side apart.
            code += u' ';
        } else if (c == u'"' || c == u'\'') {
            code += c;
            for (++i; i < source.size() && source[i] != c; ++i) {
                // Copies the backslash and moves to the character after it, so an escaped quote
                // does not end the literal.
                if (source[i] == u'\\' && i + 1 < source.size())
                    code += source[i++];
                code += source[i];
            }
            code += c;
        } else {
            code += c;
        }
    }
    return code;
}

// One use of a symbol name. The place is only for the failure message: a relative path and line
// for scanned code, or the tool's raw value for a markup tool.
struct SymbolUse {
    QString name;
    QString where;
};

// Every symbol name the code under `root` names: string literals inside a `SymbolIcon::…(` call,
// literals given to a `symbolName…` field or parameter, and in the widget folders and the files
// that include the symbol helper, every literal that reads like a symbol name ("chevron.down",
// "1.magnifyingglass"), since those often reach the helper through a button-making function.
QList<SymbolUse> symbolNamesUsedIn(const QString &root)
{
    // Captures the text between the quotes, with escapes left as written. The raw string needs its
    // own delimiter because the pattern itself contains a closing parenthesis followed by a quote.
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // The match ends just past the opening parenthesis, which is where the argument scan below
    // starts.
    static const QRegularExpression call(QStringLiteral(R"(\bSymbolIcon::\w+\s*\()"));
    // Allows one wrapping call and a string prefix before the literal, so both symbolName =
    // "circle" and symbolName = QStringLiteral("circle") capture circle.
    static const QRegularExpression field(QStringLiteral(
        R"re(\bsymbolName\w*\s*(?:=|\(|\{|:)\s*(?:[\w:]+\s*\(\s*)?u?8?"((?:[^"\\]|\\.)*)")re"));
    // Needs at least two dot-separated parts in lower case or digits and at least one letter, so
    // "chevron.down" and "1.magnifyingglass" match but "1.5" does not.
    static const QRegularExpression dotted(QStringLiteral(R"(^(?=.*[a-z])[a-z0-9]+(\.[a-z0-9]+)+$)"));

    static const QStringList widgetFolders = {QStringLiteral("windows"), QStringLiteral("panels"),
                                               QStringLiteral("views")};

    QList<SymbolUse> uses;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = withoutComments(QString::fromUtf8(file.readAll()));
        auto add = [&](const QString &name, qsizetype offset) {
            const int line = int(code.left(offset).count(u'\n')) + 1;
            uses.append({name, path.mid(root.size() + 1) + u':' + QString::number(line)});
        };

        for (auto m = call.globalMatch(code); m.hasNext();) {
            const auto match = m.next();
            // Starts inside the call with one parenthesis open and goes on until it is closed. For
            // icon(QStringLiteral("circle")) the depth runs 1, 2, 1, 0.
            qsizetype i = match.capturedEnd(), depth = 1;
            for (; i < code.size() && depth > 0; ++i) {
                if (code[i] == u'"') {
                    // A literal is matched as a whole, so parentheses inside it do not change the
                    // depth.
                    const auto lit = literal.match(code, i);
                    add(lit.captured(1), i);
                    // Set to the closing quote, as the loop's own step then moves past it.
                    i = lit.capturedEnd() - 1;
                } else {
                    depth += code[i] == u'(' ? 1 : code[i] == u')' ? -1 : 0;
                }
            }
        }
        for (auto m = field.globalMatch(code); m.hasNext();) {
            const auto match = m.next();
            add(match.captured(1), match.capturedStart());
        }
        // The first folder below the root, so "panels/A.cpp" gives "panels".
        const QString folder = path.mid(root.size() + 1).section(u'/', 0, 0);
        if (widgetFolders.contains(folder) || code.contains(QStringLiteral("\"platform/SymbolIcon.h\""))) {
            // This can find a name that the passes above have already added. Repeats do no harm,
            // because the test reports each missing name once.
            for (auto m = literal.globalMatch(code); m.hasNext();) {
                const auto match = m.next();
                if (dotted.match(match.captured(1)).hasMatch())
                    add(match.captured(1), match.capturedStart());
            }
        }
    }
    return uses;
}

} // namespace

TEST(SymbolIcon, AKnownSymbolDrawsInThePaletteColoursOfEachState)
{
    const QIcon icon = SymbolIcon::icon(QStringLiteral("sidebar.left"));
    ASSERT_FALSE(icon.isNull());
    // The expected colours come from the running application's palette, so the test does not
    // depend on a particular theme.
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::Off).rgb(),
              palette.color(QPalette::Active, QPalette::WindowText).rgb());
    EXPECT_EQ(inkOf(icon, QIcon::Disabled, QIcon::Off).rgb(),
              palette.color(QPalette::Disabled, QPalette::WindowText).rgb());
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::On).rgb(),
              palette.color(QPalette::Active, QPalette::Highlight).rgb());
}

// Drawings are kept once drawn; a new palette still shows in the next one.
TEST(SymbolIcon, ASymbolDrawnBeforeAPaletteChangeTakesTheNewColours)
{
    const QIcon icon = SymbolIcon::icon(QStringLiteral("sidebar.left"));
    ASSERT_FALSE(icon.isNull());
    const QPalette original = QGuiApplication::palette();
    // This drawing has to happen before the palette changes, or there would be no earlier drawing
    // to be out of date.
    const QColor before = inkOf(icon, QIcon::Normal, QIcon::Off);
    QPalette changed = original;
    changed.setColor(QPalette::Active, QPalette::WindowText, QColor(200, 30, 40));
    QGuiApplication::setPalette(changed);
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::Off).rgb(), QColor(200, 30, 40).rgb());
    // A newly requested icon must show the new colour as well as the one obtained before the
    // change.
    EXPECT_EQ(inkOf(SymbolIcon::icon(QStringLiteral("sidebar.left")), QIcon::Normal, QIcon::Off).rgb(), QColor(200, 30, 40).rgb());
    // The palette belongs to the whole application, so it is put back for the other tests. The old
    // colour must then return too.
    QGuiApplication::setPalette(original);
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::Off).rgb(), before.rgb());
}

TEST(SymbolIcon, AnUnknownNameHasNoIcon)
{
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_FALSE(SymbolIcon::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcon::names().contains(QStringLiteral("sidebar.left")));
}

TEST(SymbolIcon, PaintingDrawsTheSymbolCentredInTheGivenColour)
{
    // The canvas is wider than it is high, so the largest centred square is 48 wide and starts at
    // x = (64 - 48) / 2 = 8.
    QImage canvas(64, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SymbolIcon::paint(painter, QRectF(0, 0, 64, 48), QStringLiteral("circle"), Qt::red);
    // Drawn in blue over the same area, so a single pixel with blue in it would show that an
    // unknown name left a mark.
    SymbolIcon::paint(painter, QRectF(0, 0, 64, 48), QStringLiteral("no.such.symbol"), Qt::blue);
    // Painting has to be finished before the pixels are read.
    painter.end();

    int leftOfSquare = 0, inSquare = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            EXPECT_EQ(c.blue(), 0) << "only the known symbol draws";
            (x < 8 ? leftOfSquare : inSquare) += 1;
        }
    EXPECT_EQ(leftOfSquare, 0);
    EXPECT_GT(inSquare, 0);
    // The 24-unit grid is drawn at twice its size here, so row 6 is grid row 3, and x = 32 is the
    // middle of the canvas.
    EXPECT_EQ(canvas.pixelColor(32, 6).rgb(), QColor(Qt::red).rgb()) << "the circle's top";
}

// Every drawing must parse, sit on the shared 24-point grid and leave visible ink at the sizes
// the interface uses, or its control shows up blank.
TEST(SymbolIcon, EveryDrawingIsOnTheGridAndDrawsAtEachSize)
{
    const QStringList names = SymbolIcon::names();
    // Without a lower bound, an empty list would let the loop pass with nothing checked.
    ASSERT_GE(names.size(), 40);
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(QStringLiteral(":/symbols/%1.svg").arg(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(R"(viewBox="0 0 24 24")"));
        const QIcon icon = SymbolIcon::icon(name);
        ASSERT_FALSE(icon.isNull());
        // The ink must cover more than half as many pixels as the side is long: over 8 at size 16
        // and over 12 at size 24.
        for (int side : {16, 24}) {
            const QImage image = icon.pixmap(QSize(side, side)).toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            EXPECT_GT(inkedPixels(image), side / 2) << "at " << side;
        }
    }
}

TEST(SymbolIcon, EverySymbolNameTheCodeUsesHasADrawing)
{
    QList<SymbolUse> uses = symbolNamesUsedIn(QStringLiteral(QUILLET_SOURCE_DIR));
    // Guards against a wrong source folder, where an empty scan would otherwise find nothing
    // missing.
    ASSERT_FALSE(uses.isEmpty()) << "the scan found no symbol names under " << QUILLET_SOURCE_DIR;
    // The tools supply their names through a function, so they are asked for them directly and do
    // not depend on the text scan.
    for (MarkupTool tool : allMarkupTools())
        uses.append({systemImage(tool), QStringLiteral("markup tool ") + rawValue(tool)});

    QSet<QString> missing;
    // Each missing name is reported once, with its first use. The failure does not stop the loop,
    // so one run lists them all.
    for (const SymbolUse &use : uses)
        if (!SymbolIcon::exists(use.name) && !missing.contains(use.name)) {
            missing.insert(use.name);
            ADD_FAILURE() << "no drawing for \"" << use.name.toStdString() << "\" used at "
                          << use.where.toStdString();
        }
}
