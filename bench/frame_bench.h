#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_compat.h"

// Helpers shared by the benchmark programs: the baseline every frame cost is
// measured against (a plain clear of the frame), and a closing table of each
// benchmark's median time as a ratio to the baseline's median and as a share
// of the intros' 16 ms frame budget, with the spread of its repetitions.
//
// This machine's processors run at two speeds, so one run of a benchmark
// says little: the programs repeat every benchmark and interleave the
// repetitions in random order (the defaults below, which flags given on the
// command line override), so that each benchmark and its baseline meet both
// speeds alike.

inline void clear_frame(benchmark::State &state, uint32_t *frame, size_t pixels) {
    for (auto _ : state) {
        // The programs' own clear compiles to memset; so does this one.
        std::memset(frame, 0, pixels * sizeof *frame);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

// The median and quartiles of a set of times (linear interpolation between
// neighbours).
struct time_summary {
    double median, q1, q3, min, max;
    size_t count;
};

inline double quantile(const std::vector<double> &sorted, double q) {
    const double pos = q * static_cast<double>(sorted.size() - 1);
    const size_t i = static_cast<size_t>(pos);
    if (i + 1 >= sorted.size()) return sorted.back();
    return sorted[i] + (sorted[i + 1] - sorted[i]) * (pos - static_cast<double>(i));
}

inline time_summary summarise(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {quantile(times, 0.5), quantile(times, 0.25), quantile(times, 0.75), times.front(), times.back(),
            times.size()};
}

// `work` and a clear of `frame` in turn, one of each per iteration: the
// manual time is the work's, and the counter "x_clear" is the median over
// the iterations of the work's time divided by the clear's just before it.
// The two meet the same processor speed, whichever of its two the machine
// is in, so this ratio drifts far less than one of two separate medians.
template <class Work>
void paired_with_clear(benchmark::State &state, uint32_t *frame, size_t pixels, Work &&work) {
    using clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = clock::now();
        std::memset(frame, 0, pixels * sizeof *frame);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
        const auto t1 = clock::now();
        work();
        benchmark::ClobberMemory();
        const auto t2 = clock::now();
        const double clear = std::chrono::duration<double>(t1 - t0).count();
        const double done = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(done);
        if (clear > 0) ratios.push_back(done / clear);
    }
    if (!ratios.empty()) state.counters["x_clear"] = summarise(ratios).median;
}

// A closing line: the ratio of a's median to b's, and how far it is from
// its limit when it has one (limit 0: none). Without b: the median over the
// repetitions of a's paired ratio to the clear (paired_with_clear).
struct ratio_line {
    std::string a, b;
    double limit = 0;
};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    explicit ratio_reporter(std::string baseline, std::vector<ratio_line> lines = {})
        : baseline_(std::move(baseline)), lines_(std::move(lines)) {}

    // Collects every repetition; the console shows the library's aggregates
    // (mean, median, spread) when there are repetitions, else the one run.
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> shown;
        for (const Run &run : runs) {
            // The library reports the repetitions and their aggregates in
            // separate calls: only the aggregates, or a single run, are shown.
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
            if (run.run_type != Run::RT_Aggregate && !run_failed(run)) {
                const double unit = run.time_unit == benchmark::kMillisecond   ? 1e6
                                    : run.time_unit == benchmark::kMicrosecond ? 1e3
                                                                               : 1.0;
                times_[table_name(run)].push_back(run.GetAdjustedRealTime() * unit);
                const auto paired = run.counters.find("x_clear");
                if (paired != run.counters.end()) paired_[table_name(run)].push_back(paired->second.value);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, time_summary> summaries;
        for (const auto &[name, times] : times_) summaries.emplace(name, summarise(times));
        const auto base = summaries.find(baseline_);
        if (base == summaries.end()) return;
        const double base_median = base->second.median;
        std::printf("\nMedians of the repetitions; spread: interquartile range and extremes as %% of the median.\n");
        std::printf("%-36s %5s %11s %7s %15s %9s %9s\n", "benchmark", "reps", "median (us)", "IQR", "min .. max",
                    "x clear", "of 16 ms");
        for (const auto &[name, s] : summaries) {
            char range[32];
            std::snprintf(range, sizeof range, "-%.0f%% .. +%.0f%%", (s.median - s.min) / s.median * 100,
                          (s.max - s.median) / s.median * 100);
            std::printf("%-36s %5zu %11.1f %6.1f%% %15s %9.2f %8.2f%%\n", name.c_str(), s.count, s.median / 1e3,
                        (s.q3 - s.q1) / s.median * 100, range, s.median / base_median, s.median / 16e6 * 100);
        }
        if (!lines_.empty()) std::printf("\n");
        for (const ratio_line &line : lines_) {
            double ratio;
            if (line.b.empty()) {
                const auto paired = paired_.find(line.a);
                if (paired == paired_.end()) continue;
                const time_summary r = summarise(paired->second);
                ratio = r.median;
                std::printf("%s / the clear just before it: %.2f (quartiles %.2f .. %.2f of %zu repetitions)",
                            line.a.c_str(), ratio, r.q1, r.q3, r.count);
            } else {
                const auto sa = summaries.find(line.a), sb = summaries.find(line.b);
                if (sa == summaries.end() || sb == summaries.end()) continue;
                ratio = sa->second.median / sb->second.median;
                // The ratio's spread from the quartiles of both: low a over
                // high b up to high a over low b.
                std::printf("%s / %s: %.2f (quartiles %.2f .. %.2f)", line.a.c_str(), line.b.c_str(), ratio,
                            sa->second.q1 / sb->second.q3, sa->second.q3 / sb->second.q1);
            }
            if (line.limit > 0 && ratio <= line.limit)
                std::printf("; limit %.2f: %.0f%% under", line.limit, (1 - ratio / line.limit) * 100);
            else if (line.limit > 0)
                std::printf("; limit %.2f: OVER, %.2f x the limit", line.limit, ratio / line.limit);
            std::printf("\n");
        }
    }

private:
    // The benchmark's name without the "/manual_time" that timing by hand
    // adds.
    static std::string table_name(const Run &run) {
        std::string name = run.run_name.str();
        const std::string manual = "/manual_time";
        if (name.size() > manual.size() && name.compare(name.size() - manual.size(), manual.size(), manual) == 0)
            name.resize(name.size() - manual.size());
        return name;
    }

    std::string baseline_;
    std::vector<ratio_line> lines_;
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> paired_;  // each repetition's x_clear
};

// Google Benchmark's flags with this project's defaults in front: flags given
// on the command line come later and win.
struct bench_args {
    std::vector<char *> argv;
    int argc;
    bench_args(int count, char **given) {
        static char interleave[] = "--benchmark_enable_random_interleaving=true";
        static char repetitions[] = "--benchmark_repetitions=15";
        // 50 ms a repetition: 15 of them still take under a second.
        static char min_time[] = "--benchmark_min_time=0.05";
        argv.push_back(given[0]);
        argv.push_back(interleave);
        argv.push_back(repetitions);
        argv.push_back(min_time);
        for (int i = 1; i < count; ++i) argv.push_back(given[i]);
        argc = static_cast<int>(argv.size());
        argv.push_back(nullptr);
    }
};

// Runs the registered benchmarks with the defaults above and the ratio table.
inline int run_frame_benchmarks(int argc, char **argv, const std::string &baseline,
                                std::vector<ratio_line> lines = {}) {
    bench_args args(argc, argv);
    benchmark::Initialize(&args.argc, args.argv.data());
    if (benchmark::ReportUnrecognizedArguments(args.argc, args.argv.data())) return 2;
    ratio_reporter reporter(baseline, std::move(lines));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// main() for a benchmark program whose baseline is the named benchmark.
#define FRAME_BENCH_MAIN(baseline) \
    int main(int argc, char **argv) { return run_frame_benchmarks(argc, argv, baseline); }
