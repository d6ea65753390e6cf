// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/CodecModule.h"
#include "imageio/ImageCodecs.h"
#include "imageio/ImageLoading.h"
#include "imageio/jpeg/JpegHeader.h"
#include "support/ImageFixtures.h"
#include "support/JpegFixtures.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::fixtures;
using vips::VImage;

namespace {

// Just over the preview threshold, and a cover that makes it a quarter of the size.
constexpr int wide = 2400;
constexpr int high = 1800;
const QSize cover(600, 600);

class ImageLoadingPreview : public ::testing::Test {
protected:
    void SetUp() override { ImageLoading::imageCache().clear(); }

    // What the codec module itself answers, libvips reading the header.
    static std::optional<ImageLoading::ImagePreview> fromModule(const QString& path)
    {
        const ImageCodecsTable* table = codecModule().table<ImageCodecsTable>(imageCodecsEntry);
        return table->loadPreview(url(path), cover);
    }

    QTemporaryDir dir;
};

} // namespace

// Plain JPEGs are previewed without the module's libvips; whatever the file, the answer is the
// module's own.
TEST_F(ImageLoadingPreview, JpegPreviewsAreTheModulesOwn)
{
    struct Case {
        const char* name;
        VImage image;
        int orientation;
        bool preview;
    };
    const VImage upright = quadrants(wide, high);
    const VImage turned = upright.rot270().copy(); // stored so that orientation 6 shows it upright
    const std::vector<Case> cases{
        {"plain.jpg", upright, 1, true},
        {"turned.jpg", turned, 6, true},
        {"grey.jpg", upright.colourspace(VIPS_INTERPRETATION_B_W), 1, true},
        {"profiled.jpg", upright.icc_transform("p3", VImage::option()->set("input_profile", "srgb")), 1, false}, // the module's colour handling: none here
        {"small.jpg", quadrants(1200, 900), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VImage stored = c.image.copy();
        stored.set(VIPS_META_ORIENTATION, c.orientation);
        const QString path = save(stored, dir, QString::fromLatin1(c.name) + QStringLiteral("[Q=90]"));
        const std::optional<ImageLoading::ImagePreview> reference = fromModule(path);
        const std::optional<ImageLoading::ImagePreview> preview = ImageLoading::loadPreview(url(path), cover);
        ASSERT_EQ(preview.has_value(), c.preview);
        ASSERT_EQ(reference.has_value(), c.preview);
        if (!c.preview)
            continue;
        EXPECT_EQ(preview->fullSize, QSize(wide, high));
        EXPECT_EQ(preview->fullSize, reference->fullSize);
        EXPECT_EQ(preview->image, reference->image);
        EXPECT_EQ(preview->image.size(), QSize(wide / 4, high / 4));
        if (std::string(c.name) != "grey.jpg") {
            EXPECT_TRUE(showsQuadrantsUpright(preview->image));
        }
    }
}

TEST_F(ImageLoadingPreview, APreloadedPreviewServesOnlyTheFirstAskForItsFileAndCover)
{
    const QString path = save(quadrants(wide, high), dir, QStringLiteral("p.jpg[Q=90]"));
    const QString other = save(quadrants(wide, high), dir, QStringLiteral("other.jpg[Q=90]"));
    ImageLoading::preloadPreview(url(path), cover);
    const std::optional<ImageLoading::ImagePreview> early = ImageLoading::loadPreview(url(path), cover);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->fullSize, QSize(wide, high));
    EXPECT_TRUE(showsQuadrantsUpright(early->image));

    // Taken once: a file changed since is decoded anew; and a preview asked for another file, or
    // another screen, drops the early one.
    const QSize wider(3000, 1800);
    for (const auto& [asked, askedCover] : {std::pair{other, cover}, std::pair{path, QSize(1200, 1200)}}) {
        SCOPED_TRACE(qPrintable(asked));
        save(quadrants(wide, high), dir, QStringLiteral("p.jpg[Q=90]"));
        ImageLoading::preloadPreview(url(path), cover);
        ASSERT_TRUE(ImageLoading::loadPreview(url(asked), askedCover));
        save(quadrants(wider.width(), wider.height()), dir, QStringLiteral("p.jpg[Q=90]"));
        EXPECT_EQ(ImageLoading::loadPreview(url(path), cover)->fullSize, wider);
    }
}

TEST_F(ImageLoadingPreview, AFileReadAheadServesOnlyTheNextPreviewOfThatFile)
{
    const QString path = save(quadrants(wide, high), dir, QStringLiteral("p.jpg[Q=90]"));
    ImageLoading::prefetchFile(url(path));
    const std::optional<ImageLoading::ImagePreview> early = ImageLoading::loadPreview(url(path), cover);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->image, fromModule(path)->image);

    // A preview of another file drops the bytes read ahead: the file is read anew afterwards.
    const QString other = save(quadrants(wide * 2, high * 2), dir, QStringLiteral("other.jpg[Q=90]"));
    ImageLoading::prefetchFile(url(path));
    EXPECT_EQ(ImageLoading::loadPreview(url(other), cover)->fullSize, QSize(wide * 2, high * 2));
    save(quadrants(wide * 2, high), dir, QStringLiteral("p.jpg[Q=90]"));
    EXPECT_EQ(ImageLoading::loadPreview(url(path), cover)->fullSize, QSize(wide * 2, high));
}

// A photo whose Huffman table asks for 255 codes of one bit, named on the command line: read
// ahead, previewed and decoded, it is refused like any file that cannot be read.
TEST_F(ImageLoadingPreview, APhotoWithAnImpossibleHuffmanTableIsRefusedReadAheadOrNot)
{
    const QByteArray small = fixtures::jpegOf({.width = 64, .height = 48});
    const QByteArray table = fixtures::huffmanSegment(0, 0, {255}, QByteArray(255, '\0'));
    const QString path = dir.filePath(QStringLiteral("impossible.jpg"));
    writeAll(path, fixtures::withDeclaredSize(fixtures::withSegmentBeforeScan(small, table), 4000, 3000));
    ImageLoading::prefetchFile(url(path));
    EXPECT_FALSE(ImageLoading::loadPreview(url(path), cover));
    EXPECT_TRUE(ImageLoading::loadOriented(url(path)).isNull());
    EXPECT_TRUE(ImageLoading::loadThumbnail(url(path), 320).isNull());
}

// The full image goes on from what its preview prepared, read ahead or not, the coded blocks decoded on every core:
// the same pixels, upright, as the module decodes, and cached. A progressive photo's preview is
// its size alone, and so is that of a file whose coded data the parallel decoder refuses (cut
// short here), which is then refused as without a preview.
TEST_F(ImageLoadingPreview, TheFullImageGoesOnFromWhatItsPreviewPrepared)
{
    const ImageCodecsTable* module = codecModule().table<ImageCodecsTable>(imageCodecsEntry);
    struct Case {
        const char* name;
        bool progressive;
    };
    const VImage upright = quadrants(wide, high);
    for (const Case c : {Case{"baseline.jpg[Q=90]", false}, Case{"progressive.jpg[Q=90,interlace]", true}}) {
        SCOPED_TRACE(c.name);
        VImage stored = upright.rot270().copy();
        stored.set(VIPS_META_ORIENTATION, 6);
        const QString path = save(stored, dir, QString::fromLatin1(c.name));
        const QByteArray bytes = readAll(path);
        const QString cut = dir.filePath(QStringLiteral("cut-") + QFileInfo(path).fileName());
        writeAll(cut, bytes.left(bytes.size() * 3 / 5));
        for (const QString& file : {path, cut}) {
            SCOPED_TRACE(qPrintable(file));
            ImageLoading::imageCache().clear();
            std::optional<ImageLoading::ImagePreview> preview = ImageLoading::loadPreview(url(file), cover);
            ASSERT_TRUE(preview);
            EXPECT_EQ(preview->fullSize, QSize(wide, high));
            EXPECT_EQ(preview->image.isNull(), c.progressive || file == cut);
            ASSERT_TRUE(preview->prepared);
            const QImage full = ImageLoading::loadOriented(url(file), std::exchange(preview->prepared, nullptr));
            if (file == cut) {
                EXPECT_TRUE(full.isNull());
                continue;
            }
            ASSERT_EQ(full.size(), QSize(wide, high));
            EXPECT_TRUE(showsQuadrantsUpright(full));
            EXPECT_EQ(ImageLoading::imageCache().object(url(file)), full);
            // Read ahead (its blocks while the window is made, for a progressive one): the same.
            ImageLoading::imageCache().clear();
            ImageLoading::prefetchFile(url(file));
            std::optional<ImageLoading::ImagePreview> early = ImageLoading::loadPreview(url(file), cover);
            ASSERT_TRUE(early && early->prepared);
            EXPECT_EQ(ImageLoading::loadOriented(url(file), std::exchange(early->prepared, nullptr)), full);
            ImageLoading::imageCache().clear();
            const QImage reference = module->loadOriented(url(file));
            int largest = 0;
            for (int y = 0; y < high; y += 7)
                for (int x = 0; x < wide; x += 5)
                    for (int shift : {0, 8, 16})
                        largest = std::max(largest, std::abs(int((full.pixel(x, y) >> shift) & 0xff) - int((reference.pixel(x, y) >> shift) & 0xff)));
            EXPECT_LE(largest, 3);
        }
    }
}

TEST(JpegHeader, DamagedOrForeignBytesHaveNoHeader)
{
    QTemporaryDir dir;
    const QByteArray jpeg = readAll(save(quadrants(64, 32), dir, QStringLiteral("h.jpg")));
    const std::optional<JpegHeader::Header> header = JpegHeader::read(jpeg);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->stored, QSize(64, 32));
    EXPECT_EQ(header->components, 3);
    for (int cut : {1, 3, 20, 100}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(JpegHeader::read(jpeg.left(cut)));
    }
    EXPECT_FALSE(JpegHeader::read(readAll(save(quadrants(64, 32), dir, QStringLiteral("h.png")))));
}
