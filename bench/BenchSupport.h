// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the benchmark programs: inputs made once and kept in the folder named by
// QUILLET_BENCH_INPUTS (bench/run points it at build/bench-inputs), QUILLET_BENCH_QUICK for
// smaller inputs, timing, peer processes, and the one output line per figure:
// "NAME VALUE target OP LIMIT".

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace quillet::bench {

inline bool quick()
{
    return qEnvironmentVariableIntValue("QUILLET_BENCH_QUICK") != 0;
}

inline QString inputsDir()
{
    QString dir = qEnvironmentVariable("QUILLET_BENCH_INPUTS");
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("quillet-bench-inputs"));
    QDir().mkpath(dir);
    // Absolute: the inputs are opened as file URLs, which a relative path does not make.
    return QDir(dir).absolutePath();
}

inline void figure(const char* name, double value, const char* op, double limit)
{
    std::printf("%s %.3f target %s %.3f\n", name, value, op, limit);
    std::fflush(stdout);
}

// A "Vm…:" line of /proc/<pid>/status (this process by default) in MiB; -1 when unreadable.
inline double statusMiB(const char* field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

inline void note(const QString& text)
{
    std::printf("# %s\n", qPrintable(text));
    std::fflush(stdout);
}

// A synthetic photograph-sized bitmap: smooth gradients with a fine pattern, made in memory.
inline QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 255) / width, (y * 255) / height, ((x ^ y) >> 3) & 0xff);
    }
    return image;
}

// The median time of `work`, each run after an untimed `prepare`.
inline double medianSeconds(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double medianSeconds(int runs, const std::function<void()>& work)
{
    return medianSeconds(runs, [] {}, work);
}

// Runs the event loop until `done` holds.
inline void runEventsUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until `done` holds while a timer ticks every 10 ms on the main thread;
// the longest time between two ticks (or since the last one), in milliseconds: how long the
// window could not repaint.
inline double longestTickGapMs(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(10);
    runEventsUntil(done);
    longest = std::max(longest, clock.elapsed() - last);
    return double(longest);
}

// Wall time of one run of a peer program; negative when it cannot run or fails.
inline double processSeconds(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

inline double medianProcessSeconds(int runs, const QString& program, const QStringList& arguments)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double seconds = processSeconds(program, arguments);
        if (seconds < 0)
            return -1;
        times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photo-like JPEG (gradients under fine noise, so the codec does real work), made once.
inline QString photoJpeg(const QString& name, int width, int height, int orientation = 1, int seed = 0)
{
    const QString path = QDir(inputsDir()).filePath(name);
    if (QFileInfo::exists(path))
        return path;
    using vips::VImage;
    const VImage xyz = VImage::xyz(width, height);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 18)->set("seed", seed));
    const VImage red = xyz[0] * (200.0 / width) + noise + 20;
    const VImage green = xyz[1] * (180.0 / height) + noise.rot180() * 0.5 + 30;
    const VImage blue = (xyz[0] + xyz[1]) * (120.0 / (width + height)) + noise.fliphor() + 60;
    VImage image = VImage::bandjoin({red, green, blue})
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    image.set(VIPS_META_ORIENTATION, orientation);
    const QString partial = path + QStringLiteral(".part.jpg");
    image.jpegsave(QFile::encodeName(partial).constData(), VImage::option()->set("Q", 90));
    QFile::rename(partial, path);
    return path;
}

// The 24-megapixel camera JPEG with orientation 6 that the decode, write and save figures share
// (6 megapixels with --quick).
inline QString photo24mpJpeg()
{
    return quick() ? photoJpeg(QStringLiteral("photo6mp-o6.jpg"), 3000, 2000, 6)
                   : photoJpeg(QStringLiteral("photo24mp-o6.jpg"), 6000, 4000, 6);
}

// A 100-megapixel photo stored upright, the size the largest cameras make (12,240 × 8,160): its
// bitmap alone is 381 MiB, so every full-size copy beside it shows in the peak. Made once.
inline QString photo100mpJpeg()
{
    return photoJpeg(QStringLiteral("photo100mp.jpg"), 12240, 8160);
}

// Pages of running text, 46 lines each by default, in which "river" and "mountain" turn up now
// and then.
inline QByteArray textPdf(int pageCount, int linesPerPage = 46)
{
    static const char* const words[] = {"the", "of", "and", "report", "water", "valley", "north", "season", "measure",
                                        "station", "level", "over", "under", "between", "record", "flow", "winter",
                                        "summer", "daily", "average", "change", "field", "survey", "basin", "river",
                                        "mountain", "rain", "snow", "week", "during"};
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    painter.setFont(font);
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < linesPerPage; ++line) {
            QString text;
            for (int w = 0; w < 12; ++w)
                text += QLatin1String(words[pick(random)]) + QLatin1Char(' ');
            painter.drawText(QPointF(50, 60 + line * 16), text);
        }
    }
    painter.end();
    return bytes;
}


// A document of full-page photographs, one 3-megapixel JPEG-coded photo per A4 page, as a
// phone's scanner or a photo book makes them. Made once.
inline QString photoPdf(int pageCount)
{
    const QString path = QDir(inputsDir()).filePath(QStringLiteral("photos-%1.pdf").arg(pageCount));
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0)
                writer.newPage();
            const QString photo = photoJpeg(QStringLiteral("page-photo-3mp-%1.jpg").arg(page), 1500, 2000, 1, page);
            painter.drawImage(QRectF(0, 0, 595, 842), QImage(photo));
        }
    }
    QFile::rename(partial, path);
    return path;
}

} // namespace quillet::bench
