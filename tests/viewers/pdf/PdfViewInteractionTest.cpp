// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewers/pdf/PdfView.h"
#include "pdf/PdfDocument.h"
#include "platform/ScriptedDesktopServices.h"
#include "support/EventLoop.h"
#include "support/PdfFixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

using Kind = FixtureLink::Kind;

// Two pages of text; the first also carries links below its text, one row each.
QByteArray readerFixture()
{
    const QByteArray text = makePdf({{"The quick brown fox", "jumps over the lazy dog."},
                                     {"Second page first line", "and its last line"},
                                     {"Third page"}});
    // Row i starts at 200 + 40 * i and is 20 points high, so the eight rows end at 500. Tests that
    // need an empty spot click at (400, 600), clear of both the rows and the text.
    const auto row = [](int i) { return QRectF(50, 200 + 40 * i, 200, 20); };
    // The row numbers are used by the tests through linkRow, so new links belong at the end. Row 0
    // leads to page 1 at 100 points down, and row 6 to page 2 by name.
    return withLinks(text, {
        {0, row(0), Kind::page, 1, 100, {}},
        {0, row(1), Kind::uri, 0, -1, QStringLiteral("https://example.org/docs")},
        {0, row(2), Kind::uri, 0, -1, QStringLiteral("javascript:alert(1)")},
        {0, row(3), Kind::uri, 0, -1, QStringLiteral("file:///private/notes.txt")},
        {0, row(4), Kind::javascriptAction, 0, -1, {}},
        {0, row(5), Kind::launchAction, 0, -1, QStringLiteral("setup.exe")},
        {0, row(6), Kind::namedDestination, 2, -1, {}},
        {0, row(7), Kind::uri, 0, -1, QStringLiteral("mailto:someone@example.org")},
    });
}

QPointF linkRow(int i)
{
    // The middle of the matching rectangle in readerFixture, and it has to change along with it.
    // For row 6 the rectangle runs from 440 to 460, and this gives (150, 450).
    return QPointF(150, 210 + 40 * i);
}

// A shown view on the fixture, plus helpers that turn page positions into viewport points and send
// mouse events there. Points must be computed after the last zoom or scroll, since both move the
// page under the viewport.
struct Reader {
    explicit Reader(QSize size = QSize(700, 900))
        : document(PdfDocument::fromData(readerFixture()))
    {
        view.resize(size);
        view.show();
        // GoogleTest's ASSERT macros return from the function, which a constructor does not allow,
        // so this is an EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.setDocument(document);
        // At scale 1 a page point is one pixel, which lets tests compare distances directly. The
        // scale is set before going to the page, so that the scroll position is worked out for the
        // final layout.
        view.setScaleFactor(1);
        view.goToPage(0);
        view.setFocus();
    }

    // Where a point of a page (points, top-left origin) is in the viewport.
    QPointF at(int page, const QPointF& point) const
    {
        // Page point to column position, then less the scrolled offset. At scale 0.5 the point
        // (400, 600) lies 200 right of and 300 below the page's corner.
        return view.pageRect(page).topLeft() + point * view.scaleFactor() - view.visibleRect().topLeft();
    }
    // The middle of a piece of text's left or right edge.
    QPointF edgeOf(int page, const QString& piece, bool right = false) const
    {
        // Boxes run parallel to the characters of the text, so the piece's box is the union of the
        // boxes from its first character to its last. Only the first occurrence on the page is
        // found.
        const PdfPageText text = document->pageText(page);
        const qsizetype first = text.text.indexOf(piece);
        EXPECT_GE(first, 0) << piece.toStdString();
        QRectF box;
        for (qsizetype i = first; i < first + piece.size(); ++i)
            box = box.united(text.boxes[i]);
        // Half a point inside the edge, so that the position falls on the first or last character
        // and not on its neighbour.
        return at(page, QPointF(right ? box.right() - 0.5 : box.left() + 0.5, box.center().y()));
    }

    void send(QEvent::Type type, const QPointF& point, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt tells apart the button that caused the event and the buttons held during it: a drag's
        // move has no causing button but the left one held, and a release has none held any more.
        // sendEvent delivers at once, so results can be checked right after.
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    void drag(const QPointF& from, const QPointF& to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A step halfway makes the view see the pointer travel, with the end point as a second
        // move.
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    void click(const QPointF& point, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // Only the second press is sent as a double click. Three clicks therefore arrive as
            // press, double click, press, the order in which Qt reports a triple click.
            send(i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
        }
    }
    void hover(const QPointF& point) { send(QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton); }

    // Declared first, so it is in place before the view is built and outlives it. Links opened by
    // the view are recorded here.
    ScriptedDesktopServices::Installation services;
    std::shared_ptr<PdfDocument> document;
    PdfView view;
};

} // namespace

TEST(PdfViewSelection, DraggingSelectsTextInReadingOrderAndCopyPutsExactlyThatOnTheClipboard)
{
    Reader r;
    QGuiApplication::clipboard()->clear();
    // From the left edge of a word on the first line to the right edge of one on the second, so
    // the result has to include the line break.
    r.drag(r.edgeOf(0, "quick"), r.edgeOf(0, "lazy", true));
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("quick brown fox\njumps over the lazy"));
    QTest::keyClick(&r.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("quick brown fox\njumps over the lazy"));

    // Backwards gives the same text; a plain click clears it.
    r.drag(r.edgeOf(0, "lazy", true), r.edgeOf(0, "quick"));
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("quick brown fox\njumps over the lazy"));
    r.click(r.at(0, QPointF(400, 600)));
    EXPECT_EQ(r.view.selectedText(), QString());
    // With nothing selected, copying reports failure and the clipboard keeps what it had.
    EXPECT_FALSE(r.view.copySelectedText());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("quick brown fox\njumps over the lazy"));
}

TEST(PdfViewSelection, DoubleAndTripleClicksPickAWordAndALineAndControlASelectsThePage)
{
    Reader r;
    const QPointF brown = (r.edgeOf(0, "brown") + r.edgeOf(0, "brown", true)) / 2;
    r.click(brown, 2);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("brown"));
    r.click(brown, 3);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("The quick brown fox"));

    // A double click then a drag grows by whole words.
    r.click(r.at(0, QPointF(400, 600)));
    // Waits out the double click time, so that the next press starts a new count and is not taken
    // as a further click of the one before.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    r.send(QEvent::MouseButtonPress, brown, Qt::LeftButton, Qt::LeftButton);
    r.send(QEvent::MouseButtonRelease, brown, Qt::LeftButton, Qt::NoButton);
    r.send(QEvent::MouseButtonDblClick, brown, Qt::LeftButton, Qt::LeftButton);
    // The pointer stops only 2 pixels into "over", yet the whole word is expected.
    r.send(QEvent::MouseMove, r.edgeOf(0, "over") + QPointF(2, 0), Qt::NoButton, Qt::LeftButton);
    r.send(QEvent::MouseButtonRelease, r.edgeOf(0, "over"), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("brown fox\njumps over"));

    QTest::keyClick(&r.view, Qt::Key_A, Qt::ControlModifier);
    // Only the current page is selected; the text of the second page stays out.
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("The quick brown fox\njumps over the lazy dog."));
    QTest::keyClick(&r.view, Qt::Key_Escape);
    EXPECT_EQ(r.view.selectedText(), QString());
}

TEST(PdfViewSelection, ASelectionRunsAcrossPagesAndIsDrawnInItsOwnColour)
{
    Reader r;
    // Small enough for the first two pages to stand in the view together.
    r.view.setScaleFactor(0.5);
    // Changing the scale keeps the centre of the view in place, so the first page has to be
    // brought back to the top.
    r.view.goToPage(0);
    r.drag(r.edgeOf(0, "brown"), r.edgeOf(1, "first", true));
    // A page boundary gives a single line break, just as a line end does.
    EXPECT_EQ(r.view.selectedText(), QStringLiteral("brown fox\njumps over the lazy dog.\nSecond page first"));

    // A gap between two selected words is tinted, and not in the search highlight's yellow.
    r.view.setScaleFactor(1);
    r.view.goToPage(0);
    // "The quick brown fox" has 19 characters, so positions 0 to 19 cover the first line.
    r.view.setTextSelection(PdfTextSelection({0, 0}, {0, 19}));
    // The middle of the space has no letter ink, so the pixel there shows the tint over white
    // paper.
    const QPointF space = (r.edgeOf(0, "quick", true) + r.edgeOf(0, "brown")) / 2;
    ASSERT_TRUE(waitUntil([&] { return r.view.pendingRenderCount() == 0; }, 10000));
    const QColor tint = r.view.viewport()->grab().toImage().pixelColor(space.toPoint());
    EXPECT_NE(tint.rgb(), QColor(Qt::white).rgb());
    EXPECT_GT(tint.blue(), tint.red()) << "the accent's tint, not yellow";
}

TEST(PdfViewLinks, AnInternalLinkGoesThereAndAltLeftComesBack)
{
    Reader r;
    const QPointF before = r.view.visibleCentreInPageSpace().point;
    r.click(r.at(0, linkRow(0)));
    EXPECT_EQ(r.view.currentPageIndex(), 1);
    // The destination's point comes to the top of the view.
    EXPECT_NEAR(r.view.visibleRect().top(), r.view.pageRect(1).top() + 100 - PdfView::pageGap, 1.5);
    EXPECT_EQ(r.view.selectedText(), QString());

    QTest::keyClick(&r.view, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(r.view.currentPageIndex(), 0);
    // Going back restores the scroll position within the page, not just the page number.
    EXPECT_NEAR(r.view.visibleCentreInPageSpace().point.y(), before.y(), 1.5);
    QTest::keyClick(&r.view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(r.view.currentPageIndex(), 1);

    // A named destination is found too.
    QTest::keyClick(&r.view, Qt::Key_Left, Qt::AltModifier);
    // The row is on the first page, so the step back above is needed before it can be clicked.
    r.click(r.at(0, linkRow(6)));
    EXPECT_EQ(r.view.currentPageIndex(), 2);
    EXPECT_TRUE(r.services->openedURLs.isEmpty());
}

TEST(PdfViewLinks, OnlyWebAndMailLinksOpenThroughTheDesktopAndShowWhereTheyLead)
{
    struct Case {
        const char* name;
        int row;
        const char* opened; // empty: nothing opens, and the link is no link to the pointer
    };
    const QList<Case> cases{
        {"https", 1, "https://example.org/docs"},
        {"mailto", 7, "mailto:someone@example.org"},
        {"javascript: address", 2, ""},
        {"file: address", 3, ""},
        {"script action", 4, ""},
        {"launch action", 5, ""},
    };
    for (const Case& c : cases) {
        // A new reader for each case starts with no opened links and an untouched cursor.
        Reader r;
        const QPointF point = r.at(0, linkRow(c.row));
        r.hover(point);
        const bool openable = *c.opened != 0;
        // The links are read in the background and the cursor is an arrow until then. Waiting for
        // the cursor alone would let the refused links pass before the view knew of them.
        ASSERT_TRUE(waitUntil([&] {
            return r.view.viewport()->cursor().shape() == (openable ? Qt::PointingHandCursor : Qt::ArrowCursor)
                && r.document->knownLinks(0);
        })) << c.name;
        // The cursor is looked at again after a short pause, to catch a change that comes late.
        expectQuietFor(20);
        EXPECT_EQ(r.view.viewport()->cursor().shape(), openable ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.name;
        EXPECT_EQ(r.view.toolTipAt(point), QString::fromLatin1(c.opened)) << c.name;

        r.click(point);
        EXPECT_EQ(r.view.currentPageIndex(), 0) << c.name;
        if (openable)
            EXPECT_EQ(r.services->openedURLs, QList<QUrl>{QUrl(QString::fromLatin1(c.opened))}) << c.name;
        else
            EXPECT_TRUE(r.services->openedURLs.isEmpty()) << c.name;
    }
}

TEST(PdfViewLinks, DraggingFromALinkSelectsInsteadOfFollowingIt)
{
    Reader r;
    // The press lands on the web link and the release on text, so a view that followed links on
    // the press would open it.
    r.drag(r.at(0, linkRow(1)), r.edgeOf(0, "quick"));
    EXPECT_TRUE(r.services->openedURLs.isEmpty());
    EXPECT_EQ(r.view.currentPageIndex(), 0);
    // An empty history shows that no jump was made, even one that ended on the same page.
    EXPECT_FALSE(r.view.canGoBack());
}
