// starwave's frame cost against a plain clear of the same 640 x 480 frame.
#include <memory>

#include "crt_rand.h"
#include "frame_bench.h"
#include "starwave.h"

namespace {

std::unique_ptr<starwave::intro_state> started_intro() {
    auto s = std::make_unique<starwave::intro_state>();
    crt_rand rnd;
    s->geo = apply_scale(starwave::logical_geometry);
    starwave::init_tables(*s, rnd);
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

void BM_draw_frame(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        starwave::draw_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_frame);

// A started intro run past the scroller's marker (frame 109) and the fades'
// last visible step (frame 138): every layer is drawn from here on.
std::unique_ptr<starwave::intro_state> intro_with_every_layer() {
    auto s = started_intro();
    for (int n = 0; n < 140; ++n) starwave::draw_frame(*s);
    return s;
}

void BM_draw_frame_every_layer(benchmark::State &state) {
    auto s = intro_with_every_layer();
    if (s->credits_enabled != 1) state.SkipWithError("the credits did not come on");
    for (auto _ : state) {
        starwave::draw_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_frame_every_layer);

// The same frames and a clear of the frame in turn: their paired ratio.
void BM_every_layer_after_clear(benchmark::State &state) {
    auto s = intro_with_every_layer();
    if (s->credits_enabled != 1) state.SkipWithError("the credits did not come on");
    paired_with_clear(state, s->frame, starwave::frame_width * starwave::frame_height,
                      [&s] { starwave::draw_frame(*s); });
}
BENCHMARK(BM_every_layer_after_clear)->UseManualTime();

void BM_credits(benchmark::State &state) {
    auto s = intro_with_every_layer();
    for (auto _ : state) {
        starwave::draw_credits(s->credits, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_credits);

void BM_logo_and_bar(benchmark::State &state) {
    auto s = intro_with_every_layer();
    for (auto _ : state) {
        starwave::draw_top_logo(s->logo_fader, s->logo_runs, -2, 46, 1, s->geo, s->frame);
        starwave::draw_bottom_bar(s->bar_fader, s->bar_runs, -2, 428, 1, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_logo_and_bar);

}  // namespace

// A frame with every layer is to cost at most 8 clears of the frame: as the
// ratio of two medians, and paired iteration by iteration.
int main(int argc, char **argv) {
    return run_frame_benchmarks(argc, argv, "BM_clear",
                                {{"BM_draw_frame_every_layer", "BM_clear", 8.0},
                                 {"BM_every_layer_after_clear", "", 8.0},
                                 {"BM_logo_and_bar", "BM_clear", 0}});
}
