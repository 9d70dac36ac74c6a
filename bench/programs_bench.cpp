// Every registered program's own frame, as the registry draws it, over its
// first N frames after start-up, against a plain clear of a 640 x 480 frame. The browser page tests run the same frames and
// set their frame time beside this one.
//
//   bench_programs [--frames=N] [Google Benchmark flags]    N: 600 by default
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_bench.h"
#include "program_registry.h"

namespace {

uint32_t clear_target[640 * 480];

void BM_clear(benchmark::State &state) { clear_frame(state, clear_target, 640 * 480); }

// Frames 1 to N of one program: exactly N iterations, from a fresh start
// (every repetition makes a fresh instance).
void program_frames(benchmark::State &state, const program_entry *entry) {
    program_instance program(*entry);
    program.prepare();
    for (auto _ : state) program.draw();
}

}  // namespace

int main(int argc, char **argv) {
    long frames = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) != 0) continue;
        frames = std::strtol(argv[i] + 9, nullptr, 10);
        if (frames < 1) {
            std::fprintf(stderr, "bench_programs: --frames needs a number of at least 1\n");
            return 2;
        }
        for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    benchmark::RegisterBenchmark("BM_clear", BM_clear);
    for (const program_entry &p : all_programs())
        benchmark::RegisterBenchmark(("frame/" + std::string(p.name)).c_str(), program_frames, &p)
            ->Iterations(frames)
            ->Unit(benchmark::kMicrosecond);
    return run_frame_benchmarks(argc, argv, "BM_clear");
}
