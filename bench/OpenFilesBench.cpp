// SPDX-License-Identifier: GPL-3.0-or-later
// open_10k_vs_1k: DocumentModel::open of 10,000 image URLs over 1,000, timed with Google
// Benchmark; a ratio near 10 shows the open-file list grows linearly.

#include "BenchSupport.h"
#include "model/DocumentModel.h"
#include "imageio/ImageLoading.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <map>

using namespace quillet;

namespace {

// Times one benchmark at two list sizes and turns the pair into a single ratio. The sizes are
// fixed where the benchmark is registered; main runs them through a reporter that files each time
// under its run name, then looks both times up by size and divides them.
QList<QUrl> imageURLs(int count)
{
    QList<QUrl> urls;
    urls.reserve(count);
    // Integer division puts 500 files in each folder: 1,000 URLs span roll 0 and 1, 10,000 span
    // roll 0 to 19.
    for (int i = 0; i < count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/photos/roll %1/IMG_%2.jpg").arg(i / 500).arg(i)));
    return urls;
}

void openURLs(benchmark::State& state)
{
    // Built before the timed loop, so an iteration covers only the model's construction, opening
    // and destruction.
    const QList<QUrl> urls = imageURLs(int(state.range(0)));
    for (auto _ : state) {
        DocumentModel model;
        model.open(urls);
        benchmark::DoNotOptimize(model.openFiles().size());
    }
}
BENCHMARK(openURLs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps the real time per iteration of each run instead of printing the usual table.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // MinTime adds a suffix to the run name, so the size is matched between slashes as well as at
    // the end. "/1000/" cannot match "openURLs/10000/min_time:0.500", where another 0 follows.
    // Returns -1 if no run matches.
    double of(const std::string& argument) const
    {
        const std::string inner = "/" + argument + "/";
        const std::string last = "/" + argument;
        for (const auto& [name, time] : seconds) {
            // The length check comes first because the unsigned subtraction would wrap on a
            // shorter name.
            const bool endsWithIt = name.size() >= last.size()
                && name.compare(name.size() - last.size(), std::string::npos, last) == 0;
            if (name.find(inner) != std::string::npos || endsWithIt)
                return time;
        }
        return -1;
    }
    std::map<std::string, double> seconds;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!ImageLoading::initializeLibrary(argv[0]))
        return 1;
    // A count of 1 hides the command-line arguments from the benchmark library.
    int benchmarkArgc = 1;
    benchmark::Initialize(&benchmarkArgc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const double small = collector.of("1000");
    const double large = collector.of("10000");
    bench::note(QStringLiteral("open 1,000: %1 ms, 10,000: %2 ms").arg(small, 0, 'f', 2).arg(large, 0, 'f', 2));
    bench::figure("open_10k_vs_1k", small > 0 ? large / small : -1, "<=", 11);
    return 0;
}
