// Each intro's start-up (everything before its frame loop) and its first
// frame through the headless layer, from a fresh state each time, against a
// plain clear of a 640 x 480 frame; then glowwave's time as a ratio to each
// of the other intros'. Only start-up and the first frame are timed: the
// fresh state is made before the clock starts.
#include <chrono>
#include <memory>

#include "crt_rand.h"
#include "fbcapture.h"
#include "frame_bench.h"
#include "glowpages.h"
#include "glowwave.h"
#include "starwave.h"

namespace {

uint32_t clear_target[640 * 480];

void BM_clear(benchmark::State &state) { clear_frame(state, clear_target, 640 * 480); }
BENCHMARK(BM_clear);

// The state is made anew (value-initialised, so its pages are touched
// before the clock starts) for every iteration.
template <class State, class Start, class Frame>
void startup_and_first_frame(benchmark::State &state, Start start, Frame frame) {
    auto s = std::make_unique<State>();
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::destroy_at(s.get());
        std::construct_at(s.get());
        benchmark::ClobberMemory();
        const auto t0 = clock::now();
        if (!start(*s) || !frame(*s)) {
            state.SkipWithError("start-up or the first frame failed");
            break;
        }
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(clock::now() - t0).count());
    }
}

void BM_startup_starwave(benchmark::State &state) {
    startup_and_first_frame<starwave::intro_state>(
        state,
        [](starwave::intro_state &s) {
            // Every start places the same stars, as a fresh process does.
            static crt_rand r;
            r = crt_rand{};
            return starwave::startup(s, [] { return r(); });
        },
        starwave::render_frame);
}
BENCHMARK(BM_startup_starwave)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_startup_glowwave(benchmark::State &state) {
    startup_and_first_frame<glowwave::intro_state>(state, glowwave::startup, glowwave::render_frame);
}
BENCHMARK(BM_startup_glowwave)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_startup_glowpages(benchmark::State &state) {
    startup_and_first_frame<glowpages::intro_state>(state, glowpages::startup, glowpages::pages_frame);
}
BENCHMARK(BM_startup_glowpages)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
    return run_frame_benchmarks(argc, argv, "BM_clear",
                                {{"BM_startup_glowwave", "BM_startup_starwave"},
                                 {"BM_startup_glowwave", "BM_startup_glowpages"}});
}
