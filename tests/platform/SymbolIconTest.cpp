#include "platform/SymbolIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The most common opaque colour of a rendered icon, to see which tint it got.
QColor inkOf(const QIcon &icon, QIcon::Mode mode, QIcon::State state)
{
    const QImage image = icon.pixmap(QSize(32, 32), mode, state).toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255)
                return c;
        }
    return {};
}

} // namespace

TEST(SymbolIcon, AKnownSymbolDrawsInThePaletteColoursOfEachState)
{
    const QIcon icon = SymbolIcon::icon(QStringLiteral("sidebar.left"));
    ASSERT_FALSE(icon.isNull());
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::Off).rgb(),
              palette.color(QPalette::Active, QPalette::WindowText).rgb());
    EXPECT_EQ(inkOf(icon, QIcon::Disabled, QIcon::Off).rgb(),
              palette.color(QPalette::Disabled, QPalette::WindowText).rgb());
    EXPECT_EQ(inkOf(icon, QIcon::Normal, QIcon::On).rgb(),
              palette.color(QPalette::Active, QPalette::Highlight).rgb());
}

TEST(SymbolIcon, AnUnknownNameHasNoIcon)
{
    EXPECT_TRUE(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
    EXPECT_FALSE(SymbolIcon::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(SymbolIcon::names().contains(QStringLiteral("sidebar.left")));
}
