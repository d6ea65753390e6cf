// SPDX-License-Identifier: GPL-3.0-or-later
// The progressive decoder against libjpeg: whatever JpegProgressiveDecoder reads, libjpeg reads
// block for block the same without a word about the data (at most about the headers'
// bookkeeping, which leaves the blocks as coded); and the loaders' read of the blocks, which
// tries the progressive decoder first, answers exactly as libjpeg's serial read does.

#include "CodecFuzzSupport.h"
#include "LibjpegTrap.h"
#include "imageio/jpeg/JpegCodedData.h"
#include "imageio/jpeg/JpegCoefficients.h"
#include "imageio/jpeg/JpegProgressiveDecoder.h"

#include <QByteArray>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

using namespace quillet;
using fuzz::check;

namespace {

// Enough for every layout, small enough that libjpeg's arrays stay cheap.
constexpr std::int64_t maximumPixels = 1 << 20;

bool same(const JpegCoefficients& a, const JpegCoefficients& b)
{
    if (a.width != b.width || a.height != b.height || a.precision != b.precision || a.components.size() != b.components.size()
        || a.quantTablePresent != b.quantTablePresent)
        return false;
    for (std::size_t t = 0; t < 4; ++t)
        if (a.quantTablePresent[t] && a.quantTables[t] != b.quantTables[t])
            return false;
    for (std::size_t c = 0; c < a.components.size(); ++c) {
        const JpegComponentBlocks& x = a.components[c];
        const JpegComponentBlocks& y = b.components[c];
        if (x.id != y.id || x.horizontalSampling != y.horizontalSampling || x.verticalSampling != y.verticalSampling
            || x.quantTable != y.quantTable || x.widthInBlocks != y.widthInBlocks || x.heightInBlocks != y.heightInBlocks
            || x.coefficients != y.coefficients)
            return false;
    }
    return true;
}

// Whether libjpeg reads the blocks with no warning but about the headers' bookkeeping.
bool readCleanlyByLibjpeg(const QByteArray& jpeg)
{
    jpeg_decompress_struct info{};
    fuzz::LibjpegTrap trap{};
    trap.watch(info);
    jpeg_create_decompress(&info);
    bool clean = false;
    if (setjmp(trap.back) == 0) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&info, TRUE);
        clean = jpeg_read_coefficients(&info) != nullptr && trap.dataWarnings == 0;
    }
    jpeg_destroy_decompress(&info);
    return clean;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1 << 20))
        return 0;
    const QByteArray jpeg(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<JpegCoefficients> ours = JpegProgressiveDecoder::decode({data, size}, maximumPixels);
    const std::optional<JpegCoefficients> serial = JpegCodedData::serialCoefficients(jpeg, maximumPixels);
    const std::optional<JpegCoefficients> loaded = JpegCodedData::coefficients(jpeg, maximumPixels);
    check(loaded.has_value() == serial.has_value());
    if (loaded)
        check(same(*loaded, *serial));
    if (!ours)
        return 0;
    if (serial)
        check(same(*ours, *serial));
    else
        check(readCleanlyByLibjpeg(jpeg));
    return 0;
}
