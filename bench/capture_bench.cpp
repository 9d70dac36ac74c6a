// Recording speed of the capture tool for every registered program, in the
// program's frames per second of wall time and as a multiple of the
// program's own rate (1x: as fast as the program runs live), with the size
// of what was written:
//   render       its frames 1 to N headlessly in this process, no output
//   png          capture --png with the default number of encoding threads
//   png_jobs1    capture --png --jobs 1: encoding in turn with rendering
//   mp4 webm gif capture --video, rendering piped to ffmpeg and encoded
// The capture runs are the real tool (this build's bin/capture, or
// --tool=PATH), so they include process start, ffmpeg's start
// and its last frames. Each repetition is one run; the repetitions of all
// cases are interleaved at random (this machine's processors run at two
// speeds) and the table at the end gives each case's median and spread.
//
//   bench_capture [--seconds=S] [--tool=PATH] [PROGRAM...] [Google Benchmark flags]
//     S: 5 by default; 5 interleaved repetitions unless the flags say otherwise
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_compat.h"
#include "capture_runner.h"
#include "program_registry.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

std::string tool;     // the capture tool
std::string scratch;  // a folder of this run, removed at the end
double seconds_of_each = 5;

uint64_t bytes_under(const fs::path &path) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) return fs::file_size(path, error);
    uint64_t total = 0;
    for (const auto &entry : fs::recursive_directory_iterator(path, error))
        if (entry.is_regular_file(error)) total += entry.file_size(error);
    return total;
}

void set_counters(benchmark::State &state, const program_entry &p, double frames, double seconds, uint64_t bytes) {
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames / seconds;
    state.counters["x_real_time"] = frames / seconds / p.frames_per_second;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

long frame_count(const program_entry &p) { return std::max(1L, std::lround(seconds_of_each * p.frames_per_second)); }

// Rendering alone: the baseline every output adds its cost to.
void render(benchmark::State &state, const program_entry *p) {
    const long frames = frame_count(*p);
    for (auto _ : state) {
        const auto start = clock_type::now();
        program_instance program(*p);
        program.prepare();
        for (long n = 0; n < frames; ++n) program.draw();
        set_counters(state, *p, static_cast<double>(frames),
                     std::chrono::duration<double>(clock_type::now() - start).count(), 0);
    }
}

// One capture run per iteration into `output` (a folder for --png, a file
// for --video), removed afterwards.
void capture_to(benchmark::State &state, const program_entry *p, std::vector<std::string> options,
                std::string output) {
    const long frames = frame_count(*p);
    const fs::path out = fs::path(scratch) / output;
    options.insert(options.begin(), {p->name, "--frames", "1-" + std::to_string(frames)});
    std::replace(options.begin(), options.end(), std::string("@"), out.string());
    for (auto _ : state) {
        const auto start = clock_type::now();
        const bool ok = run_capture(tool, options);
        const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        if (!ok) {
            state.SkipWithError("the capture tool failed");
            break;
        }
        set_counters(state, *p, static_cast<double>(frames), seconds, bytes_under(out));
        std::error_code error;
        fs::remove_all(out, error);
    }
}

// Prints the usual lines, then a table of the medians with their spread.
class table_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run_failed(run)) failed_[run.run_name.function_name] = true;
            if (run.run_type != Run::RT_Aggregate) continue;
            auto &row = rows_[run.run_name.function_name];
            for (const char *name : {"fps", "x_real_time", "MB"}) {
                const auto c = run.counters.find(name);
                if (c != run.counters.end()) row[run.aggregate_name + "/" + name] = c->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nmedians of the repetitions (spread: smallest to largest frames/s)\n");
        std::printf("%-26s %10s %18s %12s %12s\n", "case", "frames/s", "spread", "x real time", "MB written");
        for (const auto &[name, row] : rows_) {
            if (failed_[name]) {
                std::printf("%-26s %10s\n", name.c_str(), "failed");
                continue;
            }
            const auto get = [&row](const std::string &key) {
                const auto it = row.find(key);
                return it == row.end() ? 0.0 : it->second;
            };
            char spread[48];
            std::snprintf(spread, sizeof spread, "%.0f-%.0f", get("min/fps"), get("max/fps"));
            std::printf("%-26s %10.0f %18s %12.2f %12.2f\n", name.c_str(), get("median/fps"), spread,
                        get("median/x_real_time"), get("median/MB"));
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> rows_;
    std::map<std::string, bool> failed_;
};

double smallest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double largest(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

bool has_flag(int argc, char **argv, const char *flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> only;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
            seconds_of_each = std::atof(argv[i] + 10);
            if (!(seconds_of_each > 0)) {
                std::fprintf(stderr, "bench_capture: --seconds needs a duration above 0\n");
                return 2;
            }
        } else if (std::strncmp(argv[i], "--tool=", 7) == 0) {
            tool = argv[i] + 7;
        } else if (argv[i][0] != '-') {
            if (!find_program(argv[i])) {
                std::fprintf(stderr, "bench_capture: unknown program '%s'\n", argv[i]);
                return 2;
            }
            only.push_back(argv[i]);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (tool.empty()) tool = built_capture_tool();
    char temp_template[] = "/tmp/bench_capture.XXXXXX";
    if (!mkdtemp(temp_template)) {
        std::perror("bench_capture: mkdtemp");
        return 2;
    }
    scratch = temp_template;

    // Defaults: interleaved repetitions, their aggregates only.
    std::vector<std::string> defaults;
    if (!has_flag(argc, argv, "--benchmark_repetitions")) defaults.push_back("--benchmark_repetitions=5");
    if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving"))
        defaults.push_back("--benchmark_enable_random_interleaving=true");
    if (!has_flag(argc, argv, "--benchmark_report_aggregates_only"))
        defaults.push_back("--benchmark_report_aggregates_only=true");
    for (std::string &d : defaults) rest.push_back(d.data());
    int rest_count = static_cast<int>(rest.size());
    benchmark::Initialize(&rest_count, rest.data());

    for (const program_entry &p : all_programs()) {
        if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
        const std::string name = p.name;
        const auto add = [&](const std::string &what, auto &&function, auto... args) {
            benchmark::RegisterBenchmark((name + "/" + what).c_str(), function, &p, args...)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->ComputeStatistics("min", smallest)
                ->ComputeStatistics("max", largest);
        };
        add("render", render);
        add("png", capture_to, std::vector<std::string>{"--png", "@"}, "png-" + name);
        add("png_jobs1", capture_to, std::vector<std::string>{"--png", "@", "--jobs", "1"}, "png1-" + name);
        for (const char *ext : {"mp4", "webm", "gif"})
            add(ext, capture_to, std::vector<std::string>{"--video", "@"}, name + "." + ext);
    }
    table_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code error;
    fs::remove_all(scratch, error);
    return 0;
}
