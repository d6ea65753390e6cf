// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of the PDF side against peer tools run on the same file in the same run:
// page export against mutool draw, the first search against pdftotext piped into grep, a
// repeated search against the first one, and the memory a 1,500-page document costs in the
// page view once scrolled through; a 10,000-page document's first page against a 10-page one's,
// the main thread's longest stall while it is laid out, thumbnailed, turned and searched, and the
// memory it holds once its first search is in and the view has gone idle.
// Times are medians of several runs.

#include "BenchSupport.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"
#include "pdf/PDFImageExporter.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfEngine.h"
#include "pdf/PdfRenderBudget.h"
#include "viewers/pdf/PDFViewerView.h"
#include "viewers/pdf/PdfThumbnailStrip.h"
#include "viewers/pdf/PdfView.h"
#include "platform/ScriptedDesktopServices.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace quillet;

namespace {

using bench::medianSeconds;

// Full size, or small enough for a quick smoke run.
int textPages()
{
    return bench::quick() ? 40 : 300;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void exportAgainstMutool(const QByteArray& pdf, const QString& path, const QString& scratch)
{
    const int cores = QThread::idealThreadCount();
    QList<int> all;
    for (int i = 0; i < textPages(); ++i)
        all.append(i);
    const QString allDir = scratch + "/all";
    auto destinations = [&](const QList<int>& pages, const QString& dir) {
        QDir().mkpath(dir);
        return PDFImageExporter::allPagesDestinationURLs(QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir), pages,
                                                         PDFImageExportFormat::png);
    };

    bool failed = false;
    const double mutoolAll = medianSeconds(3, [&] {
        QDir(allDir).removeRecursively();
        QDir().mkpath(allDir);
        failed |= !run("mutool", {"draw", "-q", "-r", "144", "-o", allDir + "/out%d.png", path});
    });
    const double oursAll = medianSeconds(3, [&] {
        QDir(allDir).removeRecursively();
        failed |= PDFImageExporter::exportPages(pdf, all, destinations(all, allDir), {PDFImageExportFormat::png, 144}, ImageLoading::encodeExportImage)
                      .has_value();
    });
    if (failed) {
        bench::note(QString::asprintf("export of all pages failed; is mupdf-tools installed?"));
        bench::figure("export_all_144_vs_mutool", -1, "<=", 1.5 / cores + 0.05);
        bench::figure("export_page_300_vs_mutool", -1, "<=", 0.7);
        return;
    }
    bench::note(QString::asprintf("export all at 144 DPI: %d cores, ours %.3f s, mutool %.3f s", cores, oursAll, mutoolAll));
    bench::figure("export_all_144_vs_mutool", oursAll / mutoolAll, "<=", 1.5 / cores + 0.05);

    const int middle = textPages() / 2 - 1;
    const QString pageDir = scratch + "/page";
    QDir().mkpath(pageDir);
    const double mutoolPage = medianSeconds(5, [&] {
        failed |= !run("mutool", {"draw", "-q", "-r", "300", "-o", pageDir + "/out.png", path, QString::number(middle + 1)});
    });
    const double oursPage = medianSeconds(5, [&] {
        failed |= PDFImageExporter::exportPages(pdf, {middle}, destinations({middle}, pageDir), {PDFImageExportFormat::png, 300}, ImageLoading::encodeExportImage)
                      .has_value();
    });
    if (failed) {
        bench::note(QString::asprintf("export of one page failed"));
        bench::figure("export_page_300_vs_mutool", -1, "<=", 0.7);
        return;
    }
    bench::note(QString::asprintf("export one page at 300 DPI: ours %.3f s, mutool %.3f s", oursPage, mutoolPage));
    bench::figure("export_page_300_vs_mutool", oursPage / mutoolPage, "<=", 0.7);

    // The parallel deflate against one zlib stream at its default level, as libvips writes it.
    const std::shared_ptr<PdfDocument> document = PdfDocument::fromData(pdf);
    const auto rendered = PDFImageExporter::render(*document->page(middle), middle + 1, 300);
    const QImage* page = std::get_if<QImage>(&rendered);
    const auto ours = page ? ImageLoading::encodeExportImage(*page, "png", 300)
                           : PDFImageExporter::EncodedImage(ImageWritingError::noEncoder());
    if (!page || !std::holds_alternative<QByteArray>(ours)) {
        bench::figure("export_page_300_png_size_vs_zlib", -1, "<=", 1.1);
        return;
    }
    const double renderSeconds = medianSeconds(5, [&] { PDFImageExporter::render(*document->page(middle), middle + 1, 300); });
    const double encodeSeconds = medianSeconds(5, [&] { ImageLoading::encodeExportImage(*page, "png", 300); });
    bench::note(QString::asprintf("one page at 300 DPI: render %.3f s, PNG encode %.3f s", renderSeconds, encodeSeconds));
    QByteArray rgb;
    rgb.reserve(qsizetype(page->width()) * page->height() * 3);
    for (int y = 0; y < page->height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page->constScanLine(y));
        for (int x = 0; x < page->width(); ++x)
            rgb.append(char(qRed(row[x]))).append(char(qGreen(row[x]))).append(char(qBlue(row[x])));
    }
    VipsBlob* reference = vips::VImage::new_from_memory(rgb.data(), size_t(rgb.size()), page->width(), page->height(),
                                                        3, VIPS_FORMAT_UCHAR)
                              .pngsave_buffer(vips::VImage::option()->set("compression", 6));
    const double ratio = double(std::get<QByteArray>(ours).size()) / double(VIPS_AREA(reference)->length);
    bench::note(QString::asprintf("page PNG: ours %lld bytes, one zlib stream %zu bytes",
                                  qlonglong(std::get<QByteArray>(ours).size()), VIPS_AREA(reference)->length));
    vips_area_unref(VIPS_AREA(reference));
    bench::figure("export_page_300_png_size_vs_zlib", ratio, "<=", 1.1);
}

// export_all_144_max_stall_ms: the longest gap between 10 ms main-thread timer ticks while the
// window's model exports every page at 144 DPI, options and folder answered at once.
// Answers the export options sheet at once.
class ImmediateExportHost : public DocumentHost {
public:
    QWidget* dialogWindow() override { return nullptr; }
    void openElsewhere(const QList<QUrl>&) override {}
    void presentPDFImageExportOptions(PDFImageExportScope, int, std::function<void()>,
                                      std::function<void(PDFImageExportOptions)> onContinue) override
    {
        onContinue({PDFImageExportFormat::png, 144});
    }
};

void exportStall(const QString& path, const QString& scratch)
{
    ScriptedDesktopServices::Installation services;
    const QString folder = scratch + "/stall";
    QDir().mkpath(folder);
    services->folderPanelAnswers.enqueue(QUrl::fromLocalFile(folder));
    ImmediateExportHost host;
    DocumentModel model;
    model.setHost(&host);
    model.open({QUrl::fromLocalFile(path)});
    QElapsedTimer total;
    total.start();
    // Started from the event loop, so its own main-thread work counts too.
    QTimer::singleShot(0, &model, [&] { model.exportPDFPagesAsImages(PDFImageExportScope::allPages); });
    const double stall = bench::longestTickGapMs(
        [&] { return !services->revealedFiles.isEmpty() || model.errorMessage().has_value(); });
    bench::note(QString::asprintf("model export of all pages at 144 DPI: %.2f s%s", double(total.elapsed()) / 1000,
                                  model.errorMessage() ? " (failed)" : ""));
    bench::figure("export_all_144_max_stall_ms", model.errorMessage() ? -1 : stall, "<=", 100);
}

void searchAgainstPdftotext(const QString& path)
{
    bool failed = false;
    const double peer = medianSeconds(3, [&] {
        failed |= !run("sh", {"-c", "pdftotext '" + path + "' - | grep -ci river"});
    });
    if (failed) {
        bench::note(QString::asprintf("pdftotext failed; is poppler-utils installed?"));
        bench::figure("search_first_vs_pdftotext", -1, "<=", 0.5);
        return;
    }
    std::vector<double> firsts;
    std::vector<double> repeats;
    qsizetype matches = 0;
    for (int i = 0; i < 3; ++i) {
        // From the file, as the window opens it.
        const std::shared_ptr<PdfDocument> document = PdfDocument::open(QUrl::fromLocalFile(path));
        QElapsedTimer timer;
        timer.start();
        matches = document->findString("river").size();
        firsts.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        const qsizetype second = document->findString("mountain").size();
        repeats.push_back(timer.nsecsElapsed() / 1e9);
        failed |= matches == 0 || second == 0;
    }
    if (failed) {
        bench::note(QString::asprintf("the search found nothing"));
        return;
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(repeats.begin(), repeats.end());
    const double first = firsts[1];
    const double repeat = repeats[1];
    bench::note(QString::asprintf("search: first %.3f s (%lld matches), repeat %.4f s, pdftotext | grep %.3f s", first,
                 qlonglong(matches), repeat, peer));
    bench::figure("search_first_vs_pdftotext", first / peer, "<=", 0.5);
    bench::figure("search_repeat_vs_first", repeat / first, "<=", 0.1);
}

void memoryOfALongDocument(const QString& scratch)
{
    const QString path = scratch + "/long.pdf";
    const int pages = bench::quick() ? 200 : 1500;
    if (!writeFile(path, bench::textPdf(pages))) {
        bench::note(QString::asprintf("cannot write %s", qPrintable(path)));
        return;
    }
    const double before = bench::statusMiB("VmRSS:");
    {
        PdfView view;
        view.resize(900, 1100);
        view.show();
        view.setDocument(PdfDocument::open(QUrl::fromLocalFile(path)));
        auto settle = [&] {
            QElapsedTimer waited;
            waited.start();
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            while ((view.pendingRenderCount() > 0 || waited.elapsed() < 2) && waited.elapsed() < 10000);
        };
        settle();
        QScrollBar* bar = view.verticalScrollBar();
        for (int value = 0; value < bar->maximum(); value += bar->pageStep() / 2) {
            bar->setValue(value);
            settle();
        }
        bar->setValue(bar->maximum());
        settle();
        const double after = bench::statusMiB("VmRSS:");
        bench::note(QString::asprintf("%d pages scrolled through: resident %.1f MiB before, %.1f MiB after", pages, before, after));
        bench::figure("pdf_1500_pages_rss_mib", after - before, "<=", 300);
    }
}


// A text PDF of `pages` pages with a few lines each, made once: real text on every page for the
// first search, without the fixture taking minutes to write.
QString shortTextPdf(int pages)
{
    const QString path = QDir(bench::inputsDir()).filePath(QStringLiteral("text-%1-short.pdf").arg(pages));
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    if (!writeFile(partial, bench::textPdf(pages, 8)) || !QFile::rename(partial, path))
        return {};
    return path;
}

// A window's model showing one PDF in its viewer, with the page-thumbnail strip beside it when
// asked for, as the window lays them out.
struct ShownPdf {
    ShownPdf(const QString& path, bool withStrip)
    {
        model.setHost(&host);
        model.open({QUrl::fromLocalFile(path)});
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        if (withStrip) {
            strip = new PdfThumbnailStrip(&window);
            strip->setFixedWidth(140);
            layout->addWidget(strip);
        }
        viewer = new PDFViewerView(&model, QUrl::fromLocalFile(path), &window);
        QObject::connect(viewer, &PDFViewerView::loadAttemptFinished, [this] { loaded = true; });
        layout->addWidget(viewer);
        if (strip)
            strip->setPdfView(viewer->pdfView());
        window.resize(1000, 800);
        window.show();
    }

    // Loaded, and every render asked for is back (at least one page rendered).
    bool settled() const
    {
        const PdfView* view = viewer->pdfView();
        return loaded && view->document() && view->document()->engine()->renderCount() > 0
            && view->pendingRenderCount() == 0 && (!strip || strip->pendingRenderCount() == 0)
            && PdfRenderBudget::shared().renderCount() == 0;
    }

    ImmediateExportHost host;
    DocumentModel model;
    QWidget window;
    PdfThumbnailStrip* strip = nullptr;
    PDFViewerView* viewer = nullptr;
    bool loaded = false;
};

// Seconds from opening the file to its first page shown.
double firstPageSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    ShownPdf shown(path, false);
    bench::runEventsUntil([&] { return shown.settled() || timer.elapsed() > 60000; });
    return shown.settled() ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

void tenThousandPages()
{
    const QString large = shortTextPdf(10000);
    const QString small = shortTextPdf(10);
    if (large.isEmpty() || small.isEmpty()) {
        bench::note(QStringLiteral("cannot write the 10,000-page PDF"));
        bench::figure("pdf_10k_pages_first_page_vs_10", -1, "<=", 1.5);
        bench::figure("pdf_10k_pages_max_stall_ms", -1, "<=", 100);
        return;
    }
    // Alternated, so both sides see the same machine.
    std::vector<double> larges;
    std::vector<double> smalls;
    for (int i = 0; i < 5; ++i) {
        smalls.push_back(firstPageSeconds(small));
        larges.push_back(firstPageSeconds(large));
    }
    std::sort(larges.begin(), larges.end());
    std::sort(smalls.begin(), smalls.end());
    const bool failed = larges.front() < 0 || smalls.front() < 0;
    const double opening = medianSeconds(5, [&] { PdfDocument::open(QUrl::fromLocalFile(large)); });
    bench::note(QString::asprintf("first page: 10,000 pages %.3f s (reading the file %.3f s), 10 pages %.3f s", larges[2],
                                  opening, smalls[2]));
    bench::figure("pdf_10k_pages_first_page_vs_10", failed ? -1 : larges[2] / smalls[2], "<=", 1.5);

    // Opened with its thumbnail strip, laid out once every page size is in, the strip scrolled
    // to the end, every page turned, then searched for the first time.
    const double before = bench::statusMiB("VmRSS:");
    std::unique_ptr<ShownPdf> shown;
    int stage = 0;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { shown = std::make_unique<ShownPdf>(large, true); stage = 1; });
    auto next = [&](const std::function<void()>& step) {
        ++stage;
        QTimer::singleShot(0, step);
    };
    // The longest time between two looks at the event loop, stage by stage, for the notes.
    std::vector<qint64> stageStalls(5, 0);
    qint64 lastLook = 0;
    const double stall = bench::longestTickGapMs([&] {
        const qint64 now = clock.elapsed();
        stageStalls[size_t(std::min(stage, 4))] = std::max(stageStalls[size_t(std::min(stage, 4))], now - lastLook);
        lastLook = now;
        if (clock.elapsed() > 120000) {
            timedOut = true;
            return true;
        }
        if (!shown || !shown->settled())
            return false;
        const std::shared_ptr<PdfDocument> document = shown->viewer->pdfView()->document();
        switch (stage) {
        case 1:
            if (document->knownPage(document->pageCount() - 1))
                next([&] { shown->strip->verticalScrollBar()->setValue(shown->strip->verticalScrollBar()->maximum()); });
            return false;
        case 2:
            next([&] { shown->model.rotate(); });
            return false;
        case 3:
            next([&] { shown->model.search(QStringLiteral("river")); });
            return false;
        case 4:
            return !shown->viewer->pdfView()->highlightedSelections().isEmpty();
        default:
            return false;
        }
    });
    const qsizetype matches = shown ? shown->viewer->pdfView()->highlightedSelections().size() : 0;
    const double seconds = double(clock.elapsed()) / 1000;
    const double afterSearch = bench::statusMiB("VmRSS:");
    // Once idle, the view gives back what its renders and engines no longer hold, on the pool.
    QElapsedTimer idle;
    idle.start();
    bench::runEventsUntil([&] { return idle.elapsed() > PdfView::idleTrimMs + 1500; });
    const double settled = bench::statusMiB("VmRSS:");
    bench::note(QString::asprintf("10,000 pages opened, laid out, thumbnailed, turned and searched in %.2f s (%lld matches%s); "
                                  "resident %.1f MiB before, %.1f MiB after the search, %.1f MiB idle",
                                  seconds, qlonglong(matches), timedOut ? ", timed out" : "", before, afterSearch,
                                  settled));
    bench::note(QString::asprintf("longest stalls: opening %lld ms, laying out %lld ms, thumbnails %lld ms, turning %lld ms, "
                                  "searching %lld ms",
                                  qlonglong(stageStalls[0]), qlonglong(stageStalls[1]), qlonglong(stageStalls[2]),
                                  qlonglong(stageStalls[3]), qlonglong(stageStalls[4])));
    bench::figure("pdf_10k_pages_max_stall_ms", timedOut ? -1 : stall, "<=", 100);
    bench::figure("pdf_10k_pages_rss_mib", timedOut || matches == 0 ? -1 : settled - before, "<=", 300);
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator setting of the application, which the memory figure depends on.
    mallopt(M_MMAP_THRESHOLD, 512 << 10);
    mallopt(M_ARENA_MAX, std::max(2, QThread::idealThreadCount()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    QTemporaryDir scratch;
    const QString path = scratch.filePath("text-300.pdf");
    const QByteArray pdf = bench::textPdf(textPages());
    if (!writeFile(path, pdf)) {
        bench::note(QString::asprintf("cannot write %s", qPrintable(path)));
        return 1;
    }
    // Arguments pick some of "export", "stall", "search", "memory" and "10k"; none runs them all.
    const QStringList only = app.arguments().mid(1);
    auto wanted = [&](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    if (wanted("export"))
        exportAgainstMutool(pdf, path, scratch.path());
    if (wanted("stall"))
        exportStall(path, scratch.path());
    if (wanted("search"))
        searchAgainstPdftotext(path);
    if (wanted("memory"))
        memoryOfALongDocument(scratch.path());
    if (wanted("10k"))
        tenThousandPages();
    return 0;
}
