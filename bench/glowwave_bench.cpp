// glowwave's frame cost against a plain clear of the same 640 x 480 frame:
// the plasma, the scroller over it, the whole frame, and the start-up field.
#include <memory>

#include "fbcapture.h"
#include "frame_bench.h"
#include "glowwave.h"

namespace {

using namespace glowwave;

std::unique_ptr<intro_state> started_intro() {
    auto s = std::make_unique<intro_state>();
    startup(*s);
    return s;
}

void BM_clear(benchmark::State &state) {
    auto s = std::make_unique<intro_state>();
    clear_frame(state, s->frame, frame_width * frame_height);
}
BENCHMARK(BM_clear);

void BM_plasma_render(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        plasma_render(s->plasma, s->frame, s->geo.screen_width, s->geo.screen_height);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plasma_render);

// The plasma and a clear of the same frame in turn: its paired ratio.
void BM_plasma_after_clear(benchmark::State &state) {
    auto s = started_intro();
    paired_with_clear(state, s->frame, frame_width * frame_height, [&s] {
        plasma_render(s->plasma, s->frame, s->geo.screen_width, s->geo.screen_height);
    });
}
BENCHMARK(BM_plasma_after_clear)->UseManualTime();

// The scroller runs through its text: the text moves, the pause comes once.
void BM_draw_scroller(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        scroller::draw_scroller(s->scroll, s->geo, s->frame, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_scroller);

// Clear, plasma, scroller and fb_update through the headless layer.
void BM_render_frame(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        render_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_render_frame);

void BM_plasma_init_field(benchmark::State &state) {
    auto p = std::make_unique<plasma_state>();
    for (auto _ : state) {
        plasma_init_field(*p, frame_width, frame_height);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plasma_init_field)->Unit(benchmark::kMillisecond);

}  // namespace

// The plasma is to cost at most 4 clears of the frame: as the ratio of two
// medians, and paired iteration by iteration.
int main(int argc, char **argv) {
    return run_frame_benchmarks(argc, argv, "BM_clear",
                                {{"BM_plasma_render", "BM_clear", 4.0}, {"BM_plasma_after_clear", "", 4.0}});
}
