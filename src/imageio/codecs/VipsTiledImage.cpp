// SPDX-License-Identifier: GPL-3.0-or-later
#include "imageio/codecs/VipsTiledImage.h"

#include "platform/ThreadHandOff.h"
#include "imageio/codecs/VipsConversion.h"
#include "imageio/jpeg/JpegCodedData.h"

#include <QFile>
#include <QPainter>
#include <QScopeGuard>
#include <sys/statvfs.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using vips::VImage;

namespace quillet::VipsTiledImage {

namespace {

// JPEG decoders reduce by up to 8 while they read.
constexpr int largestJpegShrinkLevel = 3;
// Bands handed over while a level is read whole: enough rows that the hand-overs stay few.
constexpr int bandRows = 128;

// Matches by prefix, so loader variants sharing this beginning count too. The answer decides
// whether reductions come from the decoder itself and whether readLevel() runs its completeness
// check.
bool isJpeg(const QByteArray& loader)
{
    return loader.startsWith("VipsForeignLoadJpeg");
}

bool isTiff(const QByteArray& loader)
{
    return loader.startsWith("VipsForeignLoadTiff");
}

// What one reduced copy of the file is read from.
struct Source {
    VImage image;
    // The level `image` already stands at; reduced() halves only from here on.
    int level = 0;
    // The loader reads only from start to end: libvips decodes a temporary copy (in memory or
    // on disk) on first use, which takes as long as decoding the whole file.
    bool decodedWholeFirst = false;
    // Moves from idle to decoding, then to ready or failed. Nothing sets it back, so a failed
    // decode is not tried again.
    enum State { idle, decoding, ready, failed };
    std::atomic<State> state{idle};
};

class Image final : public TiledImage {
public:
    // Orientations 5 to 8 swap the sides: 4000x3000 stored with orientation 6 gives a size of
    // 3000x4000. A loader error in findPyramid() leaves the constructor as VError and so reaches
    // the caller of open().
    explicit Image(const Opening& opening)
        : m_opening(opening)
        , m_size(opening.orientation >= 5 ? opening.stored.transposed() : opening.stored)
    {
        findPyramid();
    }

    ~Image() override { cancel(); }

    QSize size() const override { return m_size; }

    // `rect` is in upright pixels of the level. It is clipped to the level, so the image handed
    // back can be smaller than asked; `pixels` is written only when the answer is Read::pixels.
    Read read(int level, QRect rect, QImage* pixels) const override
    {
        // Declared first so that it is destroyed last, after the image references below it.
        VipsThreadRelease release;
        if (m_cancelled || level < 0 || level > 40)
            return Read::failed;
        try {
            std::shared_ptr<Source> source;
            VImage image;
            {
                // The lock covers only finding or building the pipeline. Pixels are computed after
                // it is released, so tiles can be read in parallel and cancel() need not wait for
                // them.
                const std::lock_guard lock(m_mutex);
                source = sourceFor(level);
                image = levelImage(level, *source);
            }
            if (source->decodedWholeFirst && source->state != Source::ready) {
                // One thread wins the step from idle to decoding and does the work. The others
                // find the actual state in `expected`: failed is passed on, anything else answers
                // notYet instead of blocking.
                Source::State expected = Source::idle;
                if (!source->state.compare_exchange_strong(expected, Source::decoding))
                    return expected == Source::failed ? Read::failed : Read::notYet;
                source->state = decodeWhole(*source) ? Source::ready : Source::failed;
                if (source->state == Source::failed)
                    return Read::failed;
            }
            const QRect within = rect & QRect(QPoint(), levelSize(level));
            if (within.isEmpty())
                return Read::failed;
            QImage result(within.size(), QImage::Format_ARGB32_Premultiplied);
            if (result.isNull())
                return Read::failed;
            VipsRegion* region = vips_region_new(image.get_image());
            if (!region)
                throw vips::VError();
            VipsRect area{within.x(), within.y(), within.width(), within.height()};
            const int prepared = vips_region_prepare(region, &area);
            // Orientation 1, because levelImage() has already turned the pipeline upright.
            if (prepared == 0)
                VipsConversion::copyRegion(region, area, result, 1, QSize(image.width(), image.height()), within.topLeft());
            // The region owns the pixels, so it goes only after the copy, and before the check
            // below, whose throw would skip the release.
            g_object_unref(region);
            if (prepared != 0 || m_cancelled)
                throw vips::VError();
            *pixels = std::move(result);
            return Read::pixels;
        } catch (const vips::VError&) {
            // libvips appends to one error buffer; emptying it keeps this failure out of later
            // messages.
            vips_error_clear();
        } catch (const std::bad_alloc&) {
            vips_error_clear();
        }
        return Read::failed;
    }

    // Decodes the level in stored row order and passes it to `band` in upright pieces. Bands may
    // already have been delivered when this returns false, so the caller must treat them as
    // incomplete until it returns true.
    bool readLevel(int level, const std::function<bool(QRect, const QImage&)>& band) const override
    {
        VipsThreadRelease release;
        if (m_cancelled || level < 0 || level > 40)
            return false;
        try {
            VImage stored = sequentialLevel(level);
            {
                // Registered so that cancel() can reach a decode in progress; `forget` takes it
                // out again, recognising it by the underlying VipsImage.
                const std::lock_guard lock(m_mutex);
                m_streams.push_back(stored);
            }
            const auto forget = [&] {
                const std::lock_guard lock(m_mutex);
                std::erase_if(m_streams, [&](const VImage& s) { return s.get_image() == stored.get_image(); });
            };
            // libvips lets a JPEG whose data ends early through as grey rows: the check reads
            // the same data beside the decode, on a core of its own, and stops the decode.
            std::future<bool> complete;
            // The task holds its own copies of the path and the image reference. A future from
            // std::async waits in its destructor, so the check cannot outlive this call even when
            // an exception leaves the block.
            if (isJpeg(m_opening.loader))
                complete = std::async(std::launch::async, [path = m_opening.path, stored] {
                    // The file was held to what its bytes can hold when it was opened.
                    const bool whole = JpegCodedData::isComplete(path, std::numeric_limits<std::int64_t>::max());
                    // Killing the image makes the running vips_sink_disc fail early. The returned
                    // flag is still needed, as the decode may already have finished by then.
                    if (!whole)
                        vips_image_set_kill(stored.get_image(), TRUE);
                    return whole;
                });
            BandSink sink{this, &band, m_opening.orientation, QSize(stored.width(), stored.height()), {}, 0, {}, 0};
            // libvips hands the sink from worker to worker in code the thread sanitizer cannot see.
            ThreadHandOff::sent(&sink);
            // Calls write() for one strip at a time, from top to bottom, which take() relies on.
            // The sink can live on the stack because this returns only after the last call.
            const int written = vips_sink_disc(stored.get_image(), BandSink::write, &sink);
            ThreadHandOff::received(&sink);
            // For a JPEG this waits for the check even when the decode ended first; other formats
            // have no future to wait for.
            const bool whole = !complete.valid() || complete.get();
            forget();
            if (written != 0 || sink.stopped || !whole || m_cancelled) {
                vips_error_clear();
                return false;
            }
            // take() also hands over the shorter last band, so after a complete run no band is
            // left here and the answer is true.
            return sink.flush();
        } catch (const vips::VError&) {
            vips_error_clear();
        } catch (const std::bad_alloc&) {
            vips_error_clear();
        }
        return false;
    }

    void cancel() override
    {
        // Set before the lock is taken: a stream registered after the kills below still stops at
        // the check in take(). The flag is never cleared, so later reads fail at once.
        m_cancelled = true;
        const std::lock_guard lock(m_mutex);
        // The cached levels pull their pixels through these sources, so killing the sources stops
        // them too.
        for (auto& [level, source] : m_sources)
            vips_image_set_kill(source->image.get_image(), TRUE);
        for (VImage& stream : m_streams)
            vips_image_set_kill(stream.get_image(), TRUE);
    }

private:
    // Rows of a level read whole, gathered into bands and turned upright.
    struct BandSink {
        const Image* image;
        const std::function<bool(QRect, const QImage&)>* deliver;
        int orientation;
        QSize stored;
        QImage band; // stored rows [first, first + rows) turned, at `place`
        int first;
        QRect place;
        int rows = 0;
        bool stopped = false; // a hand-over answered false, or a band could not be made

        // A C callback, hence static with the sink as context. Answering -1 ends vips_sink_disc,
        // and `stopped` tells readLevel() why.
        static int write(VipsRegion* region, VipsRect* area, void* context)
        {
            ThreadHandOff::received(context);
            auto& sink = *static_cast<BandSink*>(context);
            if (!sink.stopped && !sink.take(region, *area))
                sink.stopped = true;
            const int answer = sink.stopped ? -1 : 0;
            ThreadHandOff::sent(context);
            return answer;
        }

        // Where stored rows [top, top + count) land in the upright level. With 4000x3000 stored,
        // orientation 6 and the first 128 rows, the result is x 2872, y 0, 128 wide and 4000 high:
        // the top rows become the right edge.
        QRect uprightRect(int top, int count) const
        {
            const int w = stored.width();
            const int h = stored.height();
            const int bottom = top + count;
            switch (orientation) {
            case 2: return QRect(0, top, w, count);
            case 3: return QRect(0, h - bottom, w, count);
            case 4: return QRect(0, h - bottom, w, count);
            case 5: return QRect(top, 0, count, w);
            case 6: return QRect(h - bottom, 0, count, w);
            case 7: return QRect(h - bottom, 0, count, w);
            case 8: return QRect(top, 0, count, w);
            default: return QRect(0, top, w, count);
            }
        }

        // The strips from libvips need not line up with the bands. A strip of rows 100 to 159 puts
        // 28 rows into the band starting at 0, completes it, and opens the next at 128 with the
        // other 32.
        bool take(VipsRegion* region, const VipsRect& area)
        {
            if (image->m_cancelled)
                return false;
            for (int top = area.top; top < area.top + area.height;) {
                if (band.isNull()) {
                    first = top;
                    // The last band is cut to what is left: 3000 rows make 23 bands of 128 and one
                    // of 56.
                    rows = std::min(bandRows, stored.height() - first);
                    place = uprightRect(first, rows);
                    band = QImage(place.size(), QImage::Format_ARGB32_Premultiplied);
                    if (band.isNull())
                        return false;
                }
                const int end = std::min(area.top + area.height, first + rows);
                const VipsRect part{area.left, top, area.width, end - top};
                VipsConversion::copyRegion(region, part, band, orientation, stored, place.topLeft());
                top = end;
                if (end == first + rows && !flush())
                    return false;
            }
            return true;
        }

        // Passes on the callback's answer; false stops the read. The band is replaced rather than
        // reused, so a QImage copy kept by the callback is not painted over.
        bool flush()
        {
            if (band.isNull())
                return true;
            const bool goOn = (*deliver)(place, band);
            band = QImage();
            return goOn;
        }
    };

    // Runs in the constructor, before other threads can see the object. m_pyramid does not change
    // afterwards, which is why it can be read without the lock.
    void findPyramid()
    {
        if (!isTiff(m_opening.loader))
            return;
        // A pyramid's reduced copies are further pages (or sub-images of the first) whose sizes
        // halve as the levels do.
        const VImage first = load(0, -1, VIPS_ACCESS_RANDOM);
        const int pages = first.get_typeof("n-pages") ? std::min(first.get_int("n-pages"), 32) : 1;
        const int subifds = first.get_typeof("n-subifds") ? std::min(first.get_int("n-subifds"), 32) : 0;
        const auto consider = [&](int page, int subifd) {
            const VImage candidate = load(page, subifd, VIPS_ACCESS_RANDOM);
            for (int level = 1; level <= 40; ++level) {
                const QSize expected = levelSize(m_opening.stored, level);
                // One pixel of tolerance allows for different rounding of odd sizes. For
                // 10000x8000, a 2500x2000 page fails at level 1 and matches at level 2; a
                // 3000x2400 page matches neither and is dropped once the expected width falls
                // below its own.
                if (std::abs(candidate.width() - expected.width()) <= 1 && std::abs(candidate.height() - expected.height()) <= 1
                    && candidate.bands() == first.bands()) {
                    // emplace keeps the first match, so a sub-image, considered first, wins over a
                    // page of the same level.
                    m_pyramid.emplace(level, std::pair{page, subifd});
                    return;
                }
                if (expected.width() < candidate.width())
                    return;
            }
        };
        for (int subifd = 0; subifd < subifds; ++subifd)
            consider(0, subifd);
        for (int page = 1; page < pages; ++page)
            consider(page, -1);
    }

    VImage load(int page, int subifd, VipsAccess access, int shrink = 1) const
    {
        vips::VOption* options = VImage::option()
                                     ->set("filename", m_opening.path.constData())
                                     ->set("access", access)
                                     ->set("fail_on", m_opening.failOn);
        // Page, sub-image and shrink are passed only when they differ from the defaults, as not
        // every loader has these options.
        if (page > 0)
            options->set("page", page);
        if (subifd >= 0)
            options->set("subifd", subifd);
        if (shrink > 1)
            options->set("shrink", shrink);
        VImage image;
        // The call fills `image` through "out", frees the options and throws VError on failure.
        VImage::call(m_opening.loader.constData(), options->set("out", &image));
        return image;
    }

    // The reduced copy `level` is made from: the JPEG decoder's own reduction, the pyramid's
    // nearest finer level, or the image itself. Under m_mutex.
    std::shared_ptr<Source> sourceFor(int level) const
    {
        int from = 0;
        int page = 0;
        int subifd = -1;
        int shrink = 1;
        if (isJpeg(m_opening.loader)) {
            // Level 5 of a JPEG is decoded at shrink 8, level 3, and halved twice more by
            // reduced(). Levels 3 and up therefore share one source.
            from = std::min(level, largestJpegShrinkLevel);
            shrink = 1 << from;
        } else {
            // The map runs in ascending order, so the last match is the nearest finer level: with
            // copies at 1, 2 and 4, level 3 is made from 2.
            for (const auto& [pyramidLevel, where] : m_pyramid) {
                if (pyramidLevel <= level) {
                    from = pyramidLevel;
                    page = where.first;
                    subifd = where.second;
                }
            }
        }
        std::shared_ptr<Source>& source = m_sources[from];
        if (!source) {
            auto made = std::make_shared<Source>();
            made->image = load(page, subifd, VIPS_ACCESS_RANDOM, shrink);
            made->level = from;
            const VipsForeignFlags flags = vips_foreign_flags(m_opening.loader.constData(), m_opening.path.constData());
            // Without the partial flag the loader cannot serve an arbitrary area directly, so
            // read() has to go through decodeWhole() first.
            made->decodedWholeFirst = !(flags & VIPS_FOREIGN_PARTIAL);
            source = made;
        }
        return source;
    }

    // `image` of `fromLevel` reduced to `level`, at exactly that level's stored size.
    VImage reduced(VImage image, int fromLevel, int level) const
    {
        for (int at = fromLevel; at < level; ++at)
            image = image.shrink(2, 2);
        // Repeated halving or a pyramid page can end a pixel off the expected size. Embedding at
        // the origin crops the excess or repeats the edge pixels.
        const QSize wanted = levelSize(m_opening.stored, level);
        if (image.width() != wanted.width() || image.height() != wanted.height())
            image = image.embed(0, 0, wanted.width(), wanted.height(), VImage::option()->set("extend", VIPS_EXTEND_COPY));
        return image;
    }

    // Upright, sRGB, 8-bit: what reaches the screen. Under m_mutex.
    VImage levelImage(int level, const Source& source) const
    {
        const auto found = m_levels.find(level);
        if (found != m_levels.end())
            return found->second;
        // The copy gets metadata of its own, so setting the orientation does not touch the shared
        // source. The value from the opening replaces the file's, which keeps autorot() in step
        // with m_size.
        VImage image = reduced(source.image, source.level, level).copy();
        image.set(VIPS_META_ORIENTATION, m_opening.orientation);
        image = VipsConversion::toRGB8(image.autorot(), VipsConversion::ColourSpace::sRGB);
        m_levels.emplace(level, image);
        return image;
    }

    // Read once from start to end, as stored (turning needs the whole image).
    VImage sequentialLevel(int level) const
    {
        // Not cached as levelImage() is: a sequential image can be read through only once, so each
        // call opens the file again.
        int from = 0;
        VImage image;
        if (isJpeg(m_opening.loader)) {
            from = std::min(level, largestJpegShrinkLevel);
            image = load(0, -1, VIPS_ACCESS_SEQUENTIAL, 1 << from);
        } else {
            int page = 0;
            int subifd = -1;
            for (const auto& [pyramidLevel, where] : m_pyramid) {
                if (pyramidLevel <= level) {
                    from = pyramidLevel;
                    page = where.first;
                    subifd = where.second;
                }
            }
            image = load(page, subifd, VIPS_ACCESS_SEQUENTIAL);
        }
        return VipsConversion::toRGB8(reduced(image, from, level), VipsConversion::ColourSpace::sRGB);
    }

    // Makes libvips decode its temporary copy now, on this thread; not when the copy would not
    // fit on the disk that holds it.
    bool decodeWhole(Source& source) const
    {
        const VipsImage* image = source.image.get_image();
        // Widened before multiplying, since the product can exceed an int: 30000x20000 with three
        // 8-bit bands is 1.8 billion bytes.
        const quint64 bytes = quint64(image->Xsize) * quint64(image->Ysize) * quint64(image->Bands)
            * quint64(vips_format_sizeof(image->BandFmt));
        if (bytes > quint64(vips_get_disc_threshold())) {
            const QByteArray folder = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
            struct statvfs disk {};
            // Asks for an eighth more than the copy needs: 1.6 GB of pixels require 1.8 GB free.
            if (::statvfs(folder.constData(), &disk) != 0 || quint64(disk.f_bavail) * disk.f_frsize < bytes + bytes / 8)
                return false;
        }
        VipsRegion* region = vips_region_new(source.image.get_image());
        if (!region) {
            vips_error_clear();
            return false;
        }
        // One pixel is enough, because such a loader must fill its whole temporary copy before it
        // can deliver any.
        VipsRect pixel{0, 0, 1, 1};
        const bool decoded = vips_region_prepare(region, &pixel) == 0;
        g_object_unref(region);
        if (!decoded)
            vips_error_clear();
        return decoded && !m_cancelled;
    }

    const Opening m_opening;
    const QSize m_size;
    std::map<int, std::pair<int, int>> m_pyramid; // level → page, sub-image
    // Guards the three containers below, which the const read functions fill.
    mutable std::mutex m_mutex;
    // Keyed by the level a source stands at, whereas m_levels is keyed by the level asked for.
    mutable std::map<int, std::shared_ptr<Source>> m_sources;
    mutable std::map<int, VImage> m_levels;
    mutable std::vector<VImage> m_streams;
    std::atomic<bool> m_cancelled{false};
};

struct Overlay {
    // Called on libvips' workers, possibly for several tiles at once, so it must tolerate
    // concurrent calls.
    std::function<void(QPainter&, QRect)> paint;
    QRect bounds;
    VipsImage* input;
};

// Fills one tile of the output: fetches the same area of the input, paints over it and writes it
// back in the output's band layout.
int paintOverlay(VipsRegion* out, void* sequence, void*, void* context, gboolean*)
{
    // Made on the thread that asked for the image, read on libvips' workers, let go on the first.
    ThreadHandOff::received(context);
    const auto handedBack = qScopeGuard([context] { ThreadHandOff::sent(context); });
    auto* in = static_cast<VipsRegion*>(sequence);
    const auto& overlay = *static_cast<const Overlay*>(context);
    const VipsRect* r = &out->valid;
    if (vips_region_prepare(in, r) != 0)
        return -1;
    const QRect area(r->left, r->top, r->width, r->height);
    // Tiles outside the bounds point straight at the input's pixels, with no copy or painting.
    // Whatever `paint` draws beyond the bounds would therefore be missing there.
    if (!area.intersects(overlay.bounds))
        return vips_region_region(out, in, r, r->left, r->top);
    QImage pixels(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (pixels.isNull())
        return -1;
    VipsConversion::copyRegion(in, *r, pixels, 1, QSize(in->im->Xsize, in->im->Ysize), area.topLeft());
    {
        QPainter painter(&pixels);
        // Lets `paint` work in image coordinates: for a tile at (512, 256), that image pixel falls
        // on (0, 0) of the buffer.
        painter.translate(-area.topLeft());
        overlay.paint(painter, area);
    }
    const int bands = out->im->Bands;
    for (int y = 0; y < area.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        auto* to = static_cast<uchar*>(static_cast<void*>(VIPS_REGION_ADDR(out, r->left, r->top + y)));
        for (int x = 0; x < area.width(); ++x, to += bands) {
            // QPainter worked on premultiplied colour, while four-band output holds plain colour:
            // red 64 at alpha 128 goes back to about 128.
            const QRgb pixel = bands == 4 ? qUnpremultiply(from[x]) : from[x];
            to[0] = uchar(qRed(pixel));
            to[1] = uchar(qGreen(pixel));
            to[2] = uchar(qBlue(pixel));
            if (bands == 4)
                to[3] = uchar(qAlpha(pixel));
        }
    }
    return 0;
}

// Runs once the output image has closed, when no worker can still use the overlay, and gives back
// the input reference taken in withOverlay().
void releaseOverlay(VipsImage*, void* context)
{
    ThreadHandOff::received(context);
    auto* overlay = static_cast<Overlay*>(context);
    g_object_unref(overlay->input);
    delete overlay;
}

} // namespace

std::shared_ptr<TiledImage> open(const Opening& opening)
{
    return std::make_shared<Image>(opening);
}

// Only sets up the pipeline; `paint` runs later, when pixels are asked for, so everything it
// captures must live as long as the returned image.
VImage withOverlay(const VImage& image, std::function<void(QPainter&, QRect)> paint, QRect bounds)
{
    if (image.format() != VIPS_FORMAT_UCHAR || (image.bands() != 3 && image.bands() != 4))
        throw vips::VError("an overlay needs 8-bit RGB");
    VipsImage* in = image.get_image();
    VipsImage* out = vips_image_new();
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_SMALLTILE, in, nullptr) != 0) {
        g_object_unref(out);
        throw vips::VError();
    }
    // The overlay holds its own reference, as the caller's VImage may be gone before the tiles are
    // computed.
    g_object_ref(in);
    auto* overlay = new Overlay{std::move(paint), bounds, in};
    ThreadHandOff::sent(overlay);
    // Connected before anything else can fail, so from here on closing `out` frees the overlay.
    g_signal_connect(out, "postclose", G_CALLBACK(releaseOverlay), overlay);
    // Takes over the reference to `out`; if the next step throws, dropping `result` closes the
    // image and releases the overlay.
    VImage result(out);
    // vips_start_one gives each worker its own region on the input, which paintOverlay() receives
    // as `sequence`.
    if (vips_image_generate(out, vips_start_one, paintOverlay, vips_stop_one, in, overlay) != 0)
        throw vips::VError();
    return result;
}

} // namespace quillet::VipsTiledImage
