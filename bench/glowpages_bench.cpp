// glowpages' frame cost against a plain clear of the same 640 x 480 frame:
// each effect alone and the whole frame.
#include <memory>

#include "frame_bench.h"
#include "glowpages.h"

namespace {

using namespace glowpages;

std::unique_ptr<intro_state> started_intro() {
    auto s = std::make_unique<intro_state>();
    s->geo = apply_scale(logical_geometry);
    pages_init(*s);
    return s;
}

void BM_clear(benchmark::State &state) {
    auto s = std::make_unique<intro_state>();
    clear_frame(state, s->frame, frame_width * frame_height);
}
BENCHMARK(BM_clear);

void BM_lines_draw(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        lines_draw(s->lines, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_lines_draw);

void BM_logo_draw(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        logo_draw(s->geo, s->frame, logo_y(s->geo));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_logo_draw);

// The wave over a freshly drawn white logo, as in every frame; the redraw
// is not timed.
void BM_wave_recolour(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        state.PauseTiming();
        logo_draw(s->geo, s->frame, logo_y(s->geo));
        state.ResumeTiming();
        wave_recolour(s->wave, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_wave_recolour);

// Through all six pages: rising, resting and wiping in turn.
void BM_page_step(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        page_step(s->pages, s->geo, s->frame);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_page_step);

// Clear of the band, lines, logo, wave, page.
void BM_draw_frame(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        draw_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_frame);

}  // namespace

FRAME_BENCH_MAIN("BM_clear")
