// SPDX-License-Identifier: GPL-3.0-or-later
// entropy_decode_24mp_vs_djpeg: JpegEntropyDecoder::decode of a 24-megapixel JPEG's coded data
// into its quantised blocks, file already in memory, over `djpeg` decoding the same file to
// /dev/null. Also notes the Huffman decode without the arrays it fills, and the reduced preview
// made from the blocks.

#include "BenchSupport.h"
#include "imageio/ImageLimits.h"
#include "imageio/ImageLoading.h"
#include "imageio/jpeg/JpegEntropyDecoder.h"
#include "imageio/jpeg/JpegTransform.h"

#include <QCoreApplication>

using namespace quillet;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    const QString file = bench::photo24mpJpeg();
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray jpeg = input.readAll();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                              std::size_t(jpeg.size()));
    const double ours = bench::medianSeconds(5, [&] {
        if (!JpegEntropyDecoder::decode(bytes, ImageLimits::maximumPixelCount))
            std::fprintf(stderr, "decode failed\n");
    });
    // The Huffman decode alone: every block handed over and dropped, no arrays filled.
    const double huffman = bench::medianSeconds(5, [&] {
        if (!JpegEntropyDecoder::decodeEach(
                bytes, ImageLimits::maximumPixelCount, [](const JpegCoefficients&) { return true; },
                [](int, int, int, const std::int16_t*) {}))
            std::fprintf(stderr, "decode failed\n");
    });
    // The window's preview: the smallest reduction that covers 1000 × 667 (stored orientation).
    const double preview = bench::medianSeconds(5, [&] {
        if (!JpegTransform::decodeReducedUpright(jpeg, 6, QSize(667, 1000), ImageLimits::maximumPixelCount))
            std::fprintf(stderr, "reduced decode failed\n");
    });
    const double peer = bench::medianProcessSeconds(
        5, QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
    bench::note(QStringLiteral("entropy decode %1 s (Huffman decode alone %2 s), reduced preview %3 s, djpeg %4 s")
                    .arg(ours, 0, 'f', 3)
                    .arg(huffman, 0, 'f', 3)
                    .arg(preview, 0, 'f', 3)
                    .arg(peer, 0, 'f', 3));
    bench::figure("entropy_decode_24mp_vs_djpeg", peer > 0 ? ours / peer : -1, "<=", 0.5);
    return 0;
}
