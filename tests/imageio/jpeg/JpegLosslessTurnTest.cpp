// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/ImageLimits.h"
#include "imageio/jpeg/JpegLosslessTurn.h"

#include "support/JpegFixtures.h"

#include <gtest/gtest.h>
#include <random>

using namespace quillet;

namespace {

std::optional<QByteArray> turnedHalfway(const QByteArray& jpeg)
{
    return JpegLosslessTurn::turned(jpeg, ImageOrientation::fromEdits(2, false, false), ImageLimits::maximumPixelCount,
                                    [](const QByteArray& markers, QSize) { return std::optional<QByteArray>(markers); });
}

} // namespace

// Blocks libjpeg reads only with a warning (its guess at parameters a sequential scan cannot
// have, coded data it finds corrupt) are no source for a new file that would look whole: the
// turn refuses them, and the caller encodes what the viewer shows instead.
TEST(JpegLosslessTurn, TurnsNothingLibjpegWarnsAbout)
{
    const QByteArray baseline = fixtures::jpegOf({.width = 64, .height = 48});
    ASSERT_TRUE(turnedHalfway(baseline));
    const qsizetype selection = fixtures::codedDataOffset(baseline) - 3;
    ASSERT_GT(selection, 0);
    const struct {
        const char* name;
        int at; // of the spectral selection and successive approximation
        char value;
    } parameters[] = {{"first coefficient 1", 0, 1}, {"last coefficient 62", 1, 62}, {"approximation 1", 2, 1}};
    for (const auto& p : parameters) {
        SCOPED_TRACE(p.name);
        QByteArray odd = baseline;
        odd[selection + p.at] = p.value;
        ASSERT_GT(fixtures::libjpegWarnings(odd), 0);
        EXPECT_FALSE(turnedHalfway(odd));
    }

    const QByteArray arithmetic = fixtures::jpegOf({.width = 64, .height = 48, .arithmetic = true});
    ASSERT_TRUE(turnedHalfway(arithmetic));
    const qsizetype coded = fixtures::codedDataOffset(arithmetic);
    // Damage to arithmetic-coded data mostly reads as "bad arithmetic code"; what libjpeg reads
    // without a word may be turned.
    std::mt19937 random(11);
    int warned = 0;
    for (int trial = 0; trial < 200; ++trial) {
        QByteArray damaged = arithmetic;
        const auto at = std::uniform_int_distribution<qsizetype>(coded, damaged.size() - 3)(random);
        damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
        const int warnings = fixtures::libjpegWarnings(damaged);
        const bool written = turnedHalfway(damaged).has_value();
        warned += warnings > 0;
        EXPECT_FALSE(written && warnings != 0) << "trial " << trial;
    }
    EXPECT_GT(warned, 0);
}
