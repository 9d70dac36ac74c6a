// starwave's frame cost against a plain clear of the same 640 x 480 frame.
#include <cstdio>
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

void BM_scroller(benchmark::State &state) {
    auto s = intro_with_every_layer();
    for (auto _ : state) {
        scroller::draw_scroller(s->scroll, s->geo, s->frame, &s->credits_enabled);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_scroller);

// The bytes a layer must write in a frame: the pixels it writes, found by
// drawing it once over a frame of a value no colour has (the top byte set).
template <class Layer>
size_t bytes_written(Layer layer) {
    auto s = intro_with_every_layer();
    std::fill(s->frame, s->frame + starwave::frame_width * starwave::frame_height, 0xFF000000u);
    layer(*s);
    size_t pixels = 0;
    for (uint32_t p : s->frame) pixels += p != 0xFF000000u;
    return pixels * sizeof(uint32_t);
}

void print_bound(const char *layer, size_t bytes) {
    const double frame_bytes = starwave::frame_width * starwave::frame_height * sizeof(uint32_t);
    std::printf("%s: %zu bytes to write a frame, %.3f of the frame's: %.3f clears at the clear's speed\n", layer,
                bytes, bytes / frame_bytes, bytes / frame_bytes);
}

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

// A frame with every layer is to cost at most 5 clears of the frame: as the
// ratio of two medians, and paired iteration by iteration. The text layers
// beside the bytes they must write (a frame after the fades, in clears at
// the clear's own speed: a bound no drawing of them can pass).
int main(int argc, char **argv) {
    print_bound("credits", bytes_written([](starwave::intro_state &s) {
                    starwave::draw_credits(s.credits, s.geo, s.frame);
                }));
    print_bound("scroller", bytes_written([](starwave::intro_state &s) {
                    scroller::draw_scroller(s.scroll, s.geo, s.frame, &s.credits_enabled);
                }));
    return run_frame_benchmarks(argc, argv, "BM_clear",
                                {{"BM_draw_frame_every_layer", "BM_clear", 5.0},
                                 {"BM_every_layer_after_clear", "", 5.0},
                                 {"BM_credits", "BM_clear", 0},
                                 {"BM_scroller", "BM_clear", 0},
                                 {"BM_logo_and_bar", "BM_clear", 0}});
}
