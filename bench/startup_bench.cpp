// Each intro's start-up against a plain clear of a 640 x 480 frame, two ways:
//   startup/P          in this process: everything before its frame loop but
//                      the window, and its first frame, from a fresh instance
//                      each time (the instance, value-
//                      initialised so its pages are touched, is made before
//                      the clock starts and dropped after it stops)
//   first_png/P        a whole run of this build's capture tool
//   first_png_jobs1/P  writing the first frame as a PNG file, with the
//                      default number of encoding threads and with --jobs 1
// then glowwave's times as ratios to each of the other intros'. Its first
// PNG is to come within 1.5 x of theirs.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "capture_runner.h"
#include "frame_bench.h"
#include "program_registry.h"

namespace {

using clock_type = std::chrono::steady_clock;

uint32_t clear_target[640 * 480];
std::string scratch;  // a folder of this run, removed at the end

void BM_clear(benchmark::State &state) { clear_frame(state, clear_target, 640 * 480); }

void startup_and_first_frame(benchmark::State &state, const program_entry *entry) {
    for (auto _ : state) {
        program_instance program(*entry);
        benchmark::ClobberMemory();
        const auto t0 = clock_type::now();
        program.prepare();
        program.draw();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - t0).count());
    }
}

void first_png(benchmark::State &state, const program_entry *entry, bool one_job) {
    const std::string tool = built_capture_tool();
    const std::string out = scratch + "/" + entry->name;
    std::vector<std::string> args = {entry->name, "--frames", "1", "--png", out};
    if (one_job) args.insert(args.end(), {"--jobs", "1"});
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        const bool ok = run_capture(tool, args);
        state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - t0).count());
        std::error_code error;
        std::filesystem::remove_all(out, error);
        if (!ok) {
            state.SkipWithError("the capture tool failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    char temp_template[] = "/tmp/bench_startup.XXXXXX";
    if (!mkdtemp(temp_template)) {
        std::perror("bench_startup: mkdtemp");
        return 2;
    }
    scratch = temp_template;

    benchmark::RegisterBenchmark("BM_clear", BM_clear);
    std::vector<ratio_line> ratios;
    for (const program_entry &p : all_programs()) {
        if (!p.paced) continue;  // the intros
        const std::string name = p.name;
        const auto add = [&](const std::string &case_name, auto &&function, auto... args) {
            benchmark::RegisterBenchmark((case_name + "/" + name).c_str(), function, &p, args...)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        };
        add("startup", startup_and_first_frame);
        add("first_png", first_png, false);
        add("first_png_jobs1", first_png, true);
        if (name == "glowwave") continue;
        // In this process only the field sets glowwave apart: no limit.
        ratios.push_back({"startup/glowwave", "startup/" + name});
        ratios.push_back({"first_png/glowwave", "first_png/" + name, 1.5});
        ratios.push_back({"first_png_jobs1/glowwave", "first_png_jobs1/" + name, 1.5});
    }
    const int status = run_frame_benchmarks(argc, argv, "BM_clear", std::move(ratios));
    std::error_code error;
    std::filesystem::remove_all(scratch, error);
    return status;
}
