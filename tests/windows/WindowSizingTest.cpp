// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/WindowSizing.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace quillet;

TEST(WindowSizing, LargeImagesScaleToTheScreenSmallOnesKeepTheirSizeWithAFloor)
{
    const QRect visible(0, 0, 1440, 900);
    const QRect current(100, 100, 900, 650);
    struct Case {
        QSizeF content;
        QSize expected;
    };
    // Expected heights include 44 pixels beyond the content. 4000x3000 is held to 85% of the
    // screen height, 765, which leaves 721 for the image and 721 * 4/3 = 961 for the width.
    // 200x100 is not enlarged but meets the 360x284 floor.
    const Case cases[] = {{{4000, 3000}, {961, 765}}, {{200, 100}, {360, 284}}, {{800, 500}, {800, 544}}};
    for (const Case& c : cases) {
        const QRect frame = WindowSizing::fittedFrame(current, c.content, visible);
        EXPECT_EQ(frame.size(), c.expected) << c.content.width();
        EXPECT_TRUE(visible.contains(frame));
    }
    // Content with a zero dimension has no usable ratio, so the current frame comes back
    // unchanged.
    EXPECT_EQ(WindowSizing::fittedFrame(current, {0, 10}, visible), current);
    // A sidebar beside the content adds its width and leaves the content its own size.
    EXPECT_EQ(WindowSizing::fittedFrame(current, {400, 300}, visible, QSize(230, 44)).size(), QSize(630, 344));
    // 1200 + 230 exceeds the width cap of 85% of 1440, which is 1224.
    EXPECT_EQ(WindowSizing::fittedFrame(current, {1200, 300}, visible, QSize(230, 44)).width(), 1224);
}

TEST(WindowSizing, TheTopEdgeStaysWhereItFitsAndTheFrameIsCentredOtherwise)
{
    const QRect visible(0, 0, 1440, 900);
    const QRect frame = WindowSizing::fittedFrame(QRect(100, 100, 900, 650), {200, 100}, visible);
    EXPECT_EQ(frame.top(), 100);
    // From top 600, a 765-high frame would end at 1365, past the 900-high screen, so it is centred
    // instead.
    const QRect low = WindowSizing::fittedFrame(QRect(100, 600, 900, 40), {4000, 3000}, visible);
    EXPECT_EQ(low.center(), visible.center());
}

TEST(WindowSizing, AWindowIsFittedOnlyOnce)
{
    // Constructing a QWidget requires an existing QApplication.
    QWidget window;
    EXPECT_TRUE(WindowSizing::fitOnce(&window, {200, 100}));
    const QRect first = window.geometry();
    EXPECT_FALSE(WindowSizing::fitOnce(&window, {300, 300}));
    EXPECT_EQ(window.geometry(), first);
    EXPECT_TRUE(WindowSizing::wasSized(&window));
}
