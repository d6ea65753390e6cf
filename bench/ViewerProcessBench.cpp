// SPDX-License-Identifier: GPL-3.0-or-later
// The whole application as a user meets it, on a real X server (Xvfb with a
// window manager) started for the run: from exec to the first frame on screen
// that shows the file, over the same for a minimal Qt window; and the resident
// memory of the running application with a file shown, then after paging
// through it. The viewers a user would pick instead are timed the same way in
// the notes when they are installed.
//
// A frame "shows" the file once the window's centre matches its settled state:
// sharp (every pixel within a few levels) for a PDF page and the minimal
// window, the first image pixels (nearly every pixel close) for a photo.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csignal>
#include <unistd.h>
#include <optional>

using namespace quillet;

namespace {

constexpr int screenWidth = 1600;
constexpr int screenHeight = 981;
constexpr int sampleStep = 2;

struct Frame {
    double seconds = 0;
    std::vector<quint32> pixels; // every sampleStep-th pixel of every sampleStep-th row
};

struct Region {
    int left = 0, top = 0, right = 0,
        bottom = 0; // in samples, right and bottom exclusive
    bool isEmpty() const { return right <= left || bottom <= top; }
};

constexpr int samplesWide = screenWidth / sampleStep;
constexpr int samplesHigh = screenHeight / sampleStep;

int channelDistance(quint32 a, quint32 b)
{
    const int dr = std::abs(int((a >> 16) & 0xff) - int((b >> 16) & 0xff));
    const int dg = std::abs(int((a >> 8) & 0xff) - int((b >> 8) & 0xff));
    const int db = std::abs(int(a & 0xff) - int(b & 0xff));
    return std::max({dr, dg, db});
}

// The middle of the windows on screen: the centre 40 % of the box of everything
// not blank.
Region centreOf(const Frame& frame, const Frame& blank)
{
    Region box {samplesWide, samplesHigh, 0, 0};
    for (int y = 0; y < samplesHigh; ++y)
        for (int x = 0; x < samplesWide; ++x)
            if (frame.pixels[size_t(y * samplesWide + x)] != blank.pixels[size_t(y * samplesWide + x)]) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    if (box.isEmpty())
        return box;
    const int w = box.right - box.left;
    const int h = box.bottom - box.top;
    return Region {box.left + w * 3 / 10, box.top + h * 3 / 10, box.right - w * 3 / 10, box.bottom - h * 3 / 10};
}

bool sameIn(const Frame& a, const Frame& b, const Region& region)
{
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x)
            if (a.pixels[size_t(y * samplesWide + x)] != b.pixels[size_t(y * samplesWide + x)])
                return false;
    return true;
}

// The share of the region's pixels within `tolerance` levels of the settled
// frame.
double closeness(const Frame& frame, const Frame& settled, const Region& region, int tolerance)
{
    qint64 close = 0;
    qint64 all = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x, ++all)
            close += channelDistance(frame.pixels[size_t(y * samplesWide + x)], settled.pixels[size_t(y * samplesWide + x)])
                <= tolerance;
    return all ? double(close) / double(all) : 0;
}

class XServer {
public:
    ~XServer()
    {
        if (m_shared) {
            XShmDetach(m_display, &m_segment);
            m_shared->data = nullptr;
            XDestroyImage(m_shared);
            shmdt(m_segment.shmaddr);
        }
        if (m_display)
            XCloseDisplay(m_display);
        for (QProcess* process : {&m_windowManager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
        }
    }

    bool start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_display = XOpenDisplay(name.toLatin1().constData());
        if (!m_display)
            return false;
        shareScreenImage();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), name);
        m_windowManager.setProcessEnvironment(environment);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start(QStringLiteral("openbox"), {});
        if (!m_windowManager.waitForStarted(5000))
            return false;
        QThread::msleep(800);
        return true;
    }

    Frame grab(double seconds = 0) const
    {
        Frame frame;
        frame.seconds = seconds;
        frame.pixels.resize(size_t(samplesWide) * samplesHigh);
        if (m_shared) {
            if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_shared, 0, 0, AllPlanes))
                return frame;
            sample(m_shared, frame);
            return frame;
        }
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
        if (!image)
            return frame;
        sample(image, frame);
        XDestroyImage(image);
        return frame;
    }

    bool readsSharedMemory() const { return m_shared != nullptr; }

    QString name;

private:
    // The screen is read through shared memory where the server offers it: a copy of a few
    // milliseconds, where sending it over the socket takes the single-threaded server ~11 ms a
    // frame, coarsening every time measured and holding up the program being measured.
    void shareScreenImage()
    {
        if (!XShmQueryExtension(m_display))
            return;
        XImage* image = XShmCreateImage(m_display, DefaultVisual(m_display, DefaultScreen(m_display)),
            DefaultDepth(m_display, DefaultScreen(m_display)), ZPixmap, nullptr, &m_segment, screenWidth, screenHeight);
        if (!image)
            return;
        m_segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        if (m_segment.shmid < 0) {
            XDestroyImage(image);
            return;
        }
        m_segment.shmaddr = image->data = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        // A server that cannot reach the segment answers with an error, which would end the run.
        static bool refused;
        refused = false;
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            refused = true;
            return 0;
        });
        bool attached = m_segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(m_display, &m_segment);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        attached = attached && !refused;
        shmctl(m_segment.shmid, IPC_RMID, nullptr); // gone with the last detach
        if (!attached) {
            if (m_segment.shmaddr != reinterpret_cast<char*>(-1))
                shmdt(m_segment.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            return;
        }
        m_shared = image;
        if (!XShmGetImage(m_display, DefaultRootWindow(m_display), m_shared, 0, 0, AllPlanes)) {
            XShmDetach(m_display, &m_segment);
            m_shared->data = nullptr;
            XDestroyImage(m_shared);
            shmdt(m_segment.shmaddr);
            m_shared = nullptr;
        }
    }

    static void sample(XImage* image, Frame& frame)
    {
        const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < samplesHigh; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image->data + size_t(y * sampleStep) * image->bytes_per_line);
            for (int x = 0; x < samplesWide; ++x)
                frame.pixels[size_t(y * samplesWide + x)]
                    = (plain ? row[x * sampleStep] : quint32(XGetPixel(image, x * sampleStep, y * sampleStep))) & 0xffffff;
        }
    }

    XImage* m_shared = nullptr;
    XShmSegmentInfo m_segment {};
    QProcess m_server;
    QProcess m_windowManager;
    Display* m_display = nullptr;
};

struct Sighting {
    double sharpSeconds = -1; // the centre matches the settled frame
    double firstPixelsSeconds = -1; // the centre is close to it
    double peakMiB = -1; // VmHWM once settled
    double residentMiB = -1; // VmRSS once settled
    double peakAfterPagingMiB = -1;
    double lastPageSeconds = -1; // from the End key to the last page settled
};

// Watches the screen until the middle of the window has not changed for a
// while.
std::vector<Frame> watchUntilSettled(
    const XServer& server, const Frame& blank, const QElapsedTimer& clock, double minimum, double timeout)
{
    std::vector<Frame> frames;
    double lastChange = clock.nsecsElapsed() / 1e9;
    while (true) {
        const double now = clock.nsecsElapsed() / 1e9;
        Frame frame = server.grab(now);
        const Region middle = centreOf(frame, blank);
        if (frames.empty() || middle.isEmpty() || !sameIn(frame, frames.back(), middle)) {
            frames.push_back(std::move(frame));
            lastChange = now;
        }
        if ((now > minimum && now - lastChange > 1.2) || now > timeout)
            return frames;
        QThread::msleep(2);
    }
}

std::optional<Sighting> watch(
    const XServer& server, const QString& program, const QStringList& arguments, int pagesToTurn = 0, bool timeLastPage = false)
{
    const Frame blank = server.grab();
    QTemporaryDir runtime; // a private single-instance socket, so no other
                           // instance is asked
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.name);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    const std::vector<Frame> frames = watchUntilSettled(server, blank, clock, 1.5, 30);
    Sighting sighting;
    const Frame& settled = frames.back();
    const Region middle = centreOf(settled, blank);
    if (!middle.isEmpty()) {
        for (const Frame& frame : frames) {
            if (sighting.firstPixelsSeconds < 0 && closeness(frame, settled, middle, 64) >= 0.9)
                sighting.firstPixelsSeconds = frame.seconds;
            if (sighting.sharpSeconds < 0 && closeness(frame, settled, middle, 8) >= 0.995)
                sighting.sharpSeconds = frame.seconds;
        }
    }
    sighting.peakMiB = bench::statusMiB("VmHWM:", process.processId());
    sighting.residentMiB = bench::statusMiB("VmRSS:", process.processId());

    const auto press = [&](const QStringList& keys) {
        QProcess xdotool;
        xdotool.setProcessEnvironment(environment);
        xdotool.start(QStringLiteral("xdotool"),
            QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
        xdotool.waitForFinished(-1);
    };
    if (timeLastPage) {
        clock.restart();
        press({QStringLiteral("End")});
        const double sent = clock.nsecsElapsed() / 1e9;
        const std::vector<Frame> after = watchUntilSettled(server, blank, clock, 0.5, 10);
        const Region area = centreOf(after.back(), blank);
        for (const Frame& frame : after)
            if (!area.isEmpty() && closeness(frame, after.back(), area, 8) >= 0.995) {
                sighting.lastPageSeconds = std::max(0.0, frame.seconds - sent);
                break;
            }
        press({QStringLiteral("Home")});
        clock.restart();
        watchUntilSettled(server, blank, clock, 0.5, 10);
    }
    if (pagesToTurn > 0) {
        QStringList keys;
        for (int i = 0; i < pagesToTurn; ++i)
            keys.append(QStringLiteral("Next"));
        press(keys);
        clock.restart();
        watchUntilSettled(server, blank, clock, 0.5, 20);
        sighting.peakAfterPagingMiB = bench::statusMiB("VmHWM:", process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    // Until the screen is blank again, so the next run starts from the same
    // frame.
    QElapsedTimer cleared;
    cleared.start();
    while (cleared.elapsed() < 3000 && server.grab().pixels != blank.pixels)
        QThread::msleep(20);
    return sighting;
}

double median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Timing {
    double sharp = -1;
    double firstPixels = -1;
    double peakMiB = -1; // median of the runs' peaks
    Sighting first; // memory of the first run
};

Timing timeRuns(const XServer& server, int runs, const QString& program, const QStringList& arguments)
{
    std::vector<double> sharp;
    std::vector<double> firstPixels;
    std::vector<double> peaks;
    Timing timing;
    for (int i = 0; i < runs; ++i) {
        const std::optional<Sighting> sighting = watch(server, program, arguments);
        if (!sighting)
            return timing;
        if (i == 0)
            timing.first = *sighting;
        sharp.push_back(sighting->sharpSeconds);
        firstPixels.push_back(sighting->firstPixelsSeconds);
        peaks.push_back(sighting->peakMiB);
    }
    timing.sharp = median(sharp);
    timing.firstPixels = median(firstPixels);
    timing.peakMiB = median(peaks);
    return timing;
}

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("–") : QString::number(value, 'f', 3) + QStringLiteral(" s");
}

QString mebibytes(double value)
{
    return value < 0 ? QStringLiteral("–") : QString::number(value, 'f', 0) + QStringLiteral(" MiB");
}

double ratio(double a, double b)
{
    return a < 0 || b <= 0 ? -1 : a / b;
}

// `count` names for one small photo (hard links, so making them costs no pixels), made once.
QStringList manyPhotos(int count)
{
    const QString photo = bench::photoJpeg(QStringLiteral("photo-640.jpg"), 640, 480);
    const QDir dir(QDir(bench::inputsDir()).filePath(QStringLiteral("photos-%1").arg(count)));
    QDir().mkpath(dir.path());
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path) && ::link(QFile::encodeName(photo).constData(), QFile::encodeName(path).constData()) != 0
            && !QFile::copy(photo, path)) {
            return {};
        }
        paths.append(path);
    }
    return paths;
}


// --- Photos: when the full image is on screen ---------------------------------------------
//
// A photo is first shown from a reduced preview, which at the fitted size looks all but the same
// as the full image shrunk: no test on the fitted frame tells them apart within a few levels.
// So the full image is timed at actual size. As soon as the window first shows, Ctrl+0 (the
// viewer's actual size) is sent, and again 0.3 s later in case the first was sent before the
// window had the focus; the frames are then watched until they settle. The full image is on
// screen from the first frame within 2 levels of the settled one on 99 % of the centre: at
// actual size the preview, enlarged several times, is far from that, and every run checks that
// the first frame the window showed fails the test, or the run counts as not measured (-1).
// feh shows a photo at actual size without being asked and is timed the same way (only its
// full image ever reaches the screen).
//
// A second kind of run leaves the photo fitted. There the full image, shrunk and filtered, is
// timed by the same test, which a preview within a mean of 2 levels of it may pass: alone it
// would not tell them apart, but it shows when the swap from the preview comes later than the
// decode. The figure is the later of the two times. The fitted run also counts the frames, between the first image pixels and
// the settled frame, that are further from the settled frame than the preview was (by a mean
// of more than a level over the centre): the full bitmap drawn shrunk before its filtered
// copies were made looks grainy so.

struct PhotoSighting {
    double windowSeconds = -1;     // anything of the window on screen
    double firstPixelsSeconds = -1; // the centre close to the settled frame
    double fullImageSeconds = -1;   // the centre within 2 levels of the settled frame (actual size)
    int unsmoothedFrames = -1;      // fitted runs only
    double previewDistance = -1;    // mean levels from the settled frame, of the first pixels
    double worstDistance = -1;      // and of the furthest frame after them
};

double meanDistance(const Frame& frame, const Frame& settled, const Region& region)
{
    qint64 sum = 0;
    qint64 all = 0;
    for (int y = region.top; y < region.bottom; ++y)
        for (int x = region.left; x < region.right; ++x, ++all)
            sum += channelDistance(frame.pixels[size_t(y * samplesWide + x)], settled.pixels[size_t(y * samplesWide + x)]);
    return all ? double(sum) / double(all) : -1;
}

bool fullImageIn(const Frame& frame, const Frame& settled, const Region& region)
{
    return closeness(frame, settled, region, 2) >= 0.99;
}

// Quillet fitted or at actual size; a peer as it shows the photo by itself.
enum class PhotoView { fitted, actualSize, peer };

std::optional<PhotoSighting> watchPhoto(const XServer& server, const QString& program, const QString& file, PhotoView view)
{
    const bool actualSize = view == PhotoView::actualSize;
    const Frame blank = server.grab();
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), server.name);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcess keys[2];
    for (QProcess& key : keys)
        key.setProcessEnvironment(environment);
    int keysSent = 0;
    double shownAt = -1;
    QElapsedTimer clock;
    clock.start();
    process.start(program, {file});
    if (!process.waitForStarted(5000))
        return std::nullopt;
    std::vector<Frame> frames;
    double lastChange = 0;
    while (true) {
        const double now = clock.nsecsElapsed() / 1e9;
        Frame frame = server.grab(now);
        if (shownAt < 0 && frame.pixels != blank.pixels)
            shownAt = now;
        if (actualSize && shownAt >= 0 && keysSent < 2 && now >= shownAt + 0.3 * keysSent) {
            keys[keysSent++].start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+0")});
        }
        const Region middle = centreOf(frame, blank);
        if (frames.empty() || middle.isEmpty() || !sameIn(frame, frames.back(), middle)) {
            frames.push_back(std::move(frame));
            lastChange = now;
        }
        if ((now > 1.5 && now - lastChange > 1.2) || now > 30)
            break;
        QThread::msleep(2);
    }
    PhotoSighting sighting;
    sighting.windowSeconds = shownAt;
    const Frame& settled = frames.back();
    const Region middle = centreOf(settled, blank);
    if (!middle.isEmpty()) {
        std::size_t firstPixels = frames.size();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            if (firstPixels == frames.size() && closeness(frames[i], settled, middle, 64) >= 0.9) {
                firstPixels = i;
                sighting.firstPixelsSeconds = frames[i].seconds;
            }
            if (sighting.fullImageSeconds < 0 && fullImageIn(frames[i], settled, middle))
                sighting.fullImageSeconds = frames[i].seconds;
        }
        // At actual size, the first frame the window showed must not pass for the full image.
        const auto firstShown = std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.pixels != blank.pixels; });
        if (actualSize && (firstShown == frames.end() || fullImageIn(*firstShown, settled, middle)))
            sighting.fullImageSeconds = -1;
        if (view == PhotoView::fitted && firstPixels < frames.size()) {
            sighting.previewDistance = meanDistance(frames[firstPixels], settled, middle);
            sighting.unsmoothedFrames = 0;
            sighting.worstDistance = 0;
            for (std::size_t i = firstPixels + 1; i + 1 < frames.size(); ++i) {
                const double distance = meanDistance(frames[i], settled, middle);
                sighting.worstDistance = std::max(sighting.worstDistance, distance);
                sighting.unsmoothedFrames += distance > sighting.previewDistance + 1 ? 1 : 0;
            }
        }
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
    for (QProcess& key : keys)
        key.waitForFinished(3000);
    QElapsedTimer cleared;
    cleared.start();
    while (cleared.elapsed() < 3000 && server.grab().pixels != blank.pixels)
        QThread::msleep(20);
    return sighting;
}

// Medians over runs; a figure any run could not measure is -1, and so are the unsmoothed frames
// (their most) and the share of smooth swaps when a run could not count them.
struct PhotoTiming {
    double window = -1;
    double firstPixels = -1;
    double fullImage = -1;
    int unsmoothedFrames = -1;
    double smoothSwaps = -1; // the share of runs that showed no unsmoothed frame
    double previewDistance = -1;
    double worstDistance = -1;
};

PhotoTiming timePhoto(const XServer& server, int runs, const QString& program, const QString& file, PhotoView view)
{
    std::vector<double> window, firstPixels, fullImage;
    PhotoTiming timing;
    bool counted = true;
    int unsmoothed = 0;
    int smooth = 0;
    for (int i = 0; i < runs; ++i) {
        const std::optional<PhotoSighting> sighting = watchPhoto(server, program, file, view);
        if (!sighting)
            return {};
        window.push_back(sighting->windowSeconds);
        firstPixels.push_back(sighting->firstPixelsSeconds);
        fullImage.push_back(sighting->fullImageSeconds);
        counted = counted && sighting->unsmoothedFrames >= 0;
        unsmoothed = std::max(unsmoothed, sighting->unsmoothedFrames);
        smooth += sighting->unsmoothedFrames == 0 ? 1 : 0;
        timing.previewDistance = std::max(timing.previewDistance, sighting->previewDistance);
        timing.worstDistance = std::max(timing.worstDistance, sighting->worstDistance);
    }
    const auto measured = [](std::vector<double> values) {
        return std::any_of(values.begin(), values.end(), [](double v) { return v < 0; }) ? -1.0 : median(values);
    };
    timing.window = measured(window);
    timing.firstPixels = measured(firstPixels);
    timing.fullImage = measured(fullImage);
    timing.unsmoothedFrames = counted && view == PhotoView::fitted ? unsmoothed : -1;
    timing.smoothSwaps = counted && view == PhotoView::fitted && runs > 0 ? double(smooth) / runs : -1;
    return timing;
}

// The later of two times, -1 when either is.
double later(double a, double b)
{
    return a < 0 || b < 0 ? -1 : std::max(a, b);
}

// The full-image figure of one photo, Quillet's beside feh's in one go, and the share of runs whose
// swap from the preview to the full image showed no unsmoothed frame (a share, so that a run that
// could not count them gives -1 and fails).
void photoFigures(const XServer& server, int runs, const QString& quillet, const QString& photo, const char* label,
                  const char* sharpFigure, const char* smoothFigure)
{
    const bool withFeh = installed(QStringLiteral("feh"));
    const PhotoTiming fitted = timePhoto(server, runs, quillet, photo, PhotoView::fitted);
    const PhotoTiming zoomed = timePhoto(server, runs, quillet, photo, PhotoView::actualSize);
    const PhotoTiming feh = withFeh ? timePhoto(server, runs, QStringLiteral("feh"), photo, PhotoView::peer) : PhotoTiming();
    bench::note(QStringLiteral("%1: Quillet window %2, first pixels %3, full image %4 fitted and %5 at actual size; fitted, "
                               "the preview is %6 levels from the settled frame, the furthest frame after it %7, at most %8 "
                               "unsmoothed frames a run; feh full image %9%10")
                    .arg(QLatin1String(label), seconds(fitted.window), seconds(fitted.firstPixels), seconds(fitted.fullImage),
                         seconds(zoomed.fullImage))
                    .arg(fitted.previewDistance, 0, 'f', 2)
                    .arg(fitted.worstDistance, 0, 'f', 2)
                    .arg(fitted.unsmoothedFrames)
                    .arg(seconds(feh.fullImage), withFeh ? QString() : QStringLiteral(" (feh is not installed)")));
    bench::figure(sharpFigure, ratio(later(fitted.fullImage, zoomed.fullImage), feh.fullImage), "<=", 1.0);
    bench::figure(smoothFigure, fitted.smoothSwaps, ">=", 1.0);
}

// A 12-megapixel photo coded progressively, and baseline with the same pixels, made once:
// about 4 MB.
QString photo12mpJpeg(bool progressive)
{
    const QString path = QDir(bench::inputsDir())
                             .filePath(progressive ? QStringLiteral("photo12mp-progressive.jpg") : QStringLiteral("photo12mp-baseline.jpg"));
    if (QFileInfo::exists(path))
        return path;
    using vips::VImage;
    constexpr int width = 4000;
    constexpr int height = 3000;
    const VImage xyz = VImage::xyz(width, height);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 12)->set("seed", 12));
    const VImage red = xyz[0] * (200.0 / width) + noise + 20;
    const VImage green = xyz[1] * (180.0 / height) + noise.rot180() * 0.5 + 30;
    const VImage blue = (xyz[0] + xyz[1]) * (120.0 / (width + height)) + noise.fliphor() + 60;
    const VImage image = VImage::bandjoin({red, green, blue})
                             .cast(VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    const QString partial = path + QStringLiteral(".part.jpg");
    image.jpegsave(QFile::encodeName(partial).constData(), VImage::option()->set("Q", 90)->set("interlace", progressive));
    QFile::rename(partial, path);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int runs = bench::quick() ? 3 : 5;
    const QString quillet = QStringLiteral(QUILLET_BINARY);
    const QString emptyWindow = QStringLiteral(EMPTY_QT_WINDOW_BINARY);
    if (!installed(QStringLiteral("Xvfb")) || !installed(QStringLiteral("openbox")) || !installed(QStringLiteral("xdotool"))) {
        bench::note(QStringLiteral("Xvfb, openbox or xdotool missing: the "
                                   "whole-process figures print -1"));
        bench::figure("first_paint_text_pdf_vs_empty_qt_window", -1, "<=", 1.15);
        bench::figure("pdf_text_rss_vs_empty_qt_window", -1, "<=", 1.5);
        bench::figure("first_paint_jpeg_24mp_vs_empty_qt_window", -1, "<=", 3);
        bench::figure("image_100mp_rss_vs_feh", -1, "<=", 1.1);
        for (const char* name : {"sharp_24mp_vs_feh", "sharp_100mp_vs_feh", "progressive_12mp_sharp_vs_feh"})
            bench::figure(name, -1, "<=", 1.0);
        bench::figure("progressive_12mp_window_vs_baseline", -1, "<=", 1.1);
        bench::figure("smooth_swaps_24mp", -1, ">=", 1.0);
        bench::figure("smooth_swaps_100mp", -1, ">=", 1.0);
        return 0;
    }
    XServer server;
    if (!server.start()) {
        bench::note(QStringLiteral("the X server did not start"));
        return 1;
    }
    {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 20; ++i)
            server.grab();
        bench::note(QStringLiteral("the screen is read in %1 ms%2, every frame timed from the start of its read")
                        .arg(timer.nsecsElapsed() / 20e6, 0, 'f', 1)
                        .arg(server.readsSharedMemory() ? QString() : QStringLiteral(" (through the socket: no shared memory)")));
    }

    const int textPages = bench::quick() ? 40 : 300;
    const QString textPdf = QDir(bench::inputsDir()).filePath(QStringLiteral("viewer-text-%1.pdf").arg(textPages));
    if (!QFileInfo::exists(textPdf)) {
        QFile file(textPdf);
        if (!file.open(QIODevice::WriteOnly) || file.write(bench::textPdf(textPages)) < 0)
            return 1;
    }
    const int photoPages = bench::quick() ? 10 : 30;
    const QString photoPdf = bench::photoPdf(photoPages);
    const QString photo = bench::photo24mpJpeg();
    const QString photo100 = bench::photo100mpJpeg();
    const double bitmapMiB = (bench::quick() ? 3000.0 * 2000 : 6000.0 * 4000) * 4 / 1048576;

    // Arguments pick some of "paint", "files", "memory", "photo100", "sharp", "progressive" and
    // "peers"; none runs them all.
    const QStringList only = app.arguments().mid(1);
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };

    // First paint, and the photo's memory once settled.
    Timing jpeg;
    if (wanted("paint") || wanted("memory"))
        jpeg = timeRuns(server, runs, quillet, {photo});
    if (wanted("paint")) {
        const Timing empty = timeRuns(server, runs, emptyWindow, {});
        const Timing text = timeRuns(server, runs, quillet, {textPdf});
        bench::note(QStringLiteral("empty Qt window %1 (peak %2); Quillet: %3-page text "
                                   "PDF page 1 %4 (peak %5), photo first pixels %6, sharp %7")
                        .arg(seconds(empty.sharp), mebibytes(empty.peakMiB))
                        .arg(textPages)
                        .arg(seconds(text.sharp), mebibytes(text.peakMiB), seconds(jpeg.firstPixels), seconds(jpeg.sharp)));
        bench::figure("first_paint_text_pdf_vs_empty_qt_window", ratio(text.sharp, empty.sharp), "<=", 1.15);
        // Each program's peak once its window has settled, the median of its runs.
        bench::figure("pdf_text_rss_vs_empty_qt_window", ratio(text.peakMiB, empty.peakMiB), "<=", 1.5);
        bench::figure("first_paint_jpeg_24mp_vs_empty_qt_window", ratio(jpeg.firstPixels, empty.sharp), "<=", 3);
    }

    // Opening many images at once: the list draws only the rows on screen.
    if (wanted("files")) {
        const QStringList hundred = manyPhotos(100);
        const QStringList tenThousand = manyPhotos(10000);
        const Timing few = timeRuns(server, 3, quillet, hundred);
        const Timing many = timeRuns(server, 3, quillet, tenThousand);
        bench::note(QStringLiteral("first paint with 100 images %1, with 10,000 %2")
                        .arg(seconds(few.firstPixels), seconds(many.firstPixels)));
        bench::figure("window_10k_files_first_paint_vs_100", ratio(many.firstPixels, few.firstPixels), "<=", 3);
    }

    // Memory while shown and after paging through; the jump to the last page.
    if (wanted("memory")) {
        const std::optional<Sighting> photos = watch(server, quillet, {photoPdf}, photoPages + 5, true);
        const std::optional<Sighting> texts = watch(server, quillet, {textPdf}, textPages + 5);
        const std::optional<Sighting> idle = watch(server, quillet, {});
        if (photos && texts) {
            bench::note(
                QStringLiteral("Quillet peak: %1-photo PDF %2 with page 1 "
                               "shown, %3 after paging through; "
                               "%4-page text PDF %5, then %6; last photo "
                               "page on screen %7 after End")
                    .arg(photoPages)
                    .arg(mebibytes(photos->peakMiB), mebibytes(photos->peakAfterPagingMiB))
                    .arg(textPages)
                    .arg(mebibytes(texts->peakMiB), mebibytes(texts->peakAfterPagingMiB), seconds(photos->lastPageSeconds)));
            bench::figure("pdf_photo30_rss_mib", std::max(photos->peakMiB, photos->peakAfterPagingMiB), "<=", 110);
            bench::figure("pdf_text300_rss_mib", std::max(texts->peakMiB, texts->peakAfterPagingMiB), "<=", 80);
            bench::figure("pdf_photo30_last_page_seconds", photos->lastPageSeconds, "<=", 0.05);
        }
        if (idle) {
            const double over = jpeg.first.residentMiB - idle->residentMiB;
            bench::note(QStringLiteral("Quillet resident: empty window %1, settled "
                                       "photo %2 (peak %3), bitmap %4")
                            .arg(mebibytes(idle->residentMiB), mebibytes(jpeg.first.residentMiB), mebibytes(jpeg.first.peakMiB),
                                mebibytes(bitmapMiB)));
            bench::figure("image_24mp_rss_over_bitmap", ratio(over, bitmapMiB), "<=", 1.3);
        }
    }

    // The 100-megapixel photo shown and settled: Quillet's peak beside feh's for the same file
    // (feh settles at its bitmap and little else; its peak also holds the file's bytes).
    if (wanted("photo100")) {
        const Timing own = timeRuns(server, 3, quillet, {photo100});
        const bool withFeh = installed(QStringLiteral("feh"));
        const Timing feh = withFeh ? timeRuns(server, 3, QStringLiteral("feh"), {photo100}) : Timing();
        bench::note(QStringLiteral("100-MP photo: Quillet first pixels %1, sharp %2, peak %3; feh first pixels %4, "
                                   "sharp %5, peak %6%7")
                        .arg(seconds(own.firstPixels), seconds(own.sharp), mebibytes(own.peakMiB),
                            seconds(feh.firstPixels), seconds(feh.sharp), mebibytes(feh.peakMiB),
                            withFeh ? QString() : QStringLiteral(" (feh is not installed)")));
        bench::figure("image_100mp_rss_vs_feh", ratio(own.peakMiB, feh.peakMiB), "<=", 1.1);
        photoFigures(server, 3, quillet, photo100, "100-MP photo", "sharp_100mp_vs_feh", "smooth_swaps_100mp");
    }

    // When the 24-megapixel photo's full image is on screen, and whether anything grainy came
    // before it.
    if (wanted("sharp"))
        photoFigures(server, runs, quillet, photo, "24-MP photo", "sharp_24mp_vs_feh", "smooth_swaps_24mp");

    // A progressive photo: the window as soon as for a baseline one of the same pixels, the full
    // image as soon as feh's.
    if (wanted("progressive")) {
        const QString progressive = photo12mpJpeg(true);
        const QString baseline = photo12mpJpeg(false);
        const PhotoTiming fitted = timePhoto(server, runs, quillet, progressive, PhotoView::fitted);
        const PhotoTiming plain = timePhoto(server, runs, quillet, baseline, PhotoView::fitted);
        const PhotoTiming zoomed = timePhoto(server, runs, quillet, progressive, PhotoView::actualSize);
        const bool withFeh = installed(QStringLiteral("feh"));
        const PhotoTiming feh = withFeh ? timePhoto(server, runs, QStringLiteral("feh"), progressive, PhotoView::peer) : PhotoTiming();
        bench::note(QStringLiteral("12-MP progressive photo (%1 KiB): Quillet window %2 (baseline file %3), first pixels %4, "
                                   "full image %5 fitted and %6 at actual size, %7 unsmoothed frames; feh full image %8%9")
                        .arg(QFileInfo(progressive).size() / 1024)
                        .arg(seconds(fitted.window), seconds(plain.window), seconds(fitted.firstPixels),
                             seconds(fitted.fullImage), seconds(zoomed.fullImage))
                        .arg(fitted.unsmoothedFrames)
                        .arg(seconds(feh.fullImage), withFeh ? QString() : QStringLiteral(" (feh is not installed)")));
        bench::figure("progressive_12mp_sharp_vs_feh", ratio(later(fitted.fullImage, zoomed.fullImage), feh.fullImage), "<=", 1.0);
        bench::figure("progressive_12mp_window_vs_baseline", ratio(fitted.window, plain.window), "<=", 1.1);
    }

    // The same inputs in the viewers a user would pick instead, when installed.
    struct Peer {
        const char* program;
        QString file;
        int pagesToTurn;
    };
    const QList<Peer> peers {{"mupdf", textPdf, textPages + 5}, {"evince", textPdf, textPages + 5},
        {"mupdf", photoPdf, photoPages + 5}, {"evince", photoPdf, photoPages + 5}, {"feh", photo, 0}, {"mupdf", photo, 0},
        {"mupdf", photo100, 0}};
    for (const Peer& peer : peers) {
        if (!wanted("peers"))
            break;
        if (!installed(QLatin1String(peer.program))) {
            bench::note(QStringLiteral("%1 is not installed").arg(QLatin1String(peer.program)));
            continue;
        }
        const Timing timing = timeRuns(server, runs, QLatin1String(peer.program), {peer.file});
        const std::optional<Sighting> memory = peer.pagesToTurn > 0
            ? watch(server, QLatin1String(peer.program), {peer.file}, peer.pagesToTurn)
            : std::optional<Sighting>(timing.first);
        bench::note(QStringLiteral("%1 on %2: first pixels %3, sharp %4, peak %5 shown%6")
                        .arg(QLatin1String(peer.program), QFileInfo(peer.file).fileName(), seconds(timing.firstPixels),
                            seconds(timing.sharp), mebibytes(timing.first.peakMiB),
                            memory && memory->peakAfterPagingMiB > 0
                                ? QStringLiteral(", %1 after paging through").arg(mebibytes(memory->peakAfterPagingMiB))
                                : QString()));
    }
    return 0;
}
