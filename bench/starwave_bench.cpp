// starwave's frame cost against a plain clear of the same 640 x 480 frame.
#include <memory>

#include "crt_rand.h"
#include "fbcapture.h"
#include "frame_bench.h"
#include "starwave.h"

namespace {

std::unique_ptr<starwave::intro_state> started_intro() {
    auto s = std::make_unique<starwave::intro_state>();
    starwave::startup(*s, [] { static crt_rand r; return r(); });
    return s;
}

void BM_clear(benchmark::State &state) {
    auto s = std::make_unique<starwave::intro_state>();
    clear_frame(state, s->frame, starwave::frame_width * starwave::frame_height);
}
BENCHMARK(BM_clear);

void BM_starfield(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        starwave::draw_starfield(s->stars, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_starfield);

void BM_render_frame(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        starwave::render_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_render_frame);

}  // namespace

FRAME_BENCH_MAIN("BM_clear")
