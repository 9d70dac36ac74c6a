#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

// Helpers shared by the benchmark programs: the baseline every frame cost is
// measured against (a plain clear of the frame), and a closing table of each
// benchmark's time as a ratio to that baseline and as a share of the intros'
// 16 ms frame budget.

inline void clear_frame(benchmark::State &state, uint32_t *frame, size_t pixels) {
    for (auto _ : state) {
        // The programs' own clear compiles to memset; so does this one.
        std::memset(frame, 0, pixels * sizeof *frame);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    explicit ratio_reporter(std::string baseline) : baseline_(std::move(baseline)) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime() *
                                              (run.time_unit == benchmark::kMillisecond ? 1e6
                                               : run.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto base = times_.find(baseline_);
        if (base == times_.end()) return;
        std::printf("\n%-44s %12s %10s %10s\n", "benchmark", "time (us)", "x clear", "of 16 ms");
        for (const auto &[name, ns] : times_)
            std::printf("%-44s %12.1f %10.2f %9.2f%%\n", name.c_str(), ns / 1e3, ns / base->second,
                        ns / 16e6 * 100.0);
    }

private:
    std::string baseline_;
    std::map<std::string, double> times_;
};

// main() for a benchmark program whose baseline is the named benchmark.
#define FRAME_BENCH_MAIN(baseline)                                    \
    int main(int argc, char **argv) {                                 \
        benchmark::Initialize(&argc, argv);                           \
        ratio_reporter reporter(baseline);                            \
        benchmark::RunSpecifiedBenchmarks(&reporter);                 \
        benchmark::Shutdown();                                        \
        return 0;                                                     \
    }
