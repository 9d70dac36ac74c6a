// Each intro's start-up (everything before its frame loop) and its first
// frame through the headless layer, from a fresh instance each time, against
// a plain clear of a 640 x 480 frame; then glowwave's time as a ratio to each
// of the other intros'. Only start-up and the first frame are timed: the
// instance (value-initialised, so its pages are already touched) is made
// before the clock starts and dropped after it stops.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "frame_bench.h"
#include "program_registry.h"

namespace {

uint32_t clear_target[640 * 480];

void BM_clear(benchmark::State &state) { clear_frame(state, clear_target, 640 * 480); }

void startup_and_first_frame(benchmark::State &state, const program_entry *entry) {
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        program_instance program(*entry);
        benchmark::ClobberMemory();
        const auto t0 = clock::now();
        const int ok = program.start() && program.step();
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(clock::now() - t0).count());
        if (!ok) {
            state.SkipWithError("start-up or the first frame failed");
            break;
        }
    }
}

std::string startup_name(const program_entry &p) { return "startup/" + std::string(p.name); }

}  // namespace

int main(int argc, char **argv) {
    benchmark::RegisterBenchmark("BM_clear", BM_clear);
    // glowwave's start-up is to stay within 1.5 x that of every other intro.
    std::vector<ratio_line> ratios;
    for (const program_entry &p : all_programs()) {
        if (!p.paced) continue;  // the intros
        benchmark::RegisterBenchmark(startup_name(p).c_str(), startup_and_first_frame, &p)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        if (std::string(p.name) != "glowwave")
            ratios.push_back({"startup/glowwave", startup_name(p), 1.5});
    }
    return run_frame_benchmarks(argc, argv, "BM_clear", std::move(ratios));
}
