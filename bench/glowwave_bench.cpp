// glowwave's frame cost against a plain clear of the same 640 x 480 frame:
// the plasma, the scroller over it, the whole frame, and the start-up field.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frame_bench.h"
#include "glowwave.h"
#include "plasma_lookup.h"

namespace {

using namespace glowwave;

std::unique_ptr<intro_state> started_intro() {
    auto s = std::make_unique<intro_state>();
    s->geo = apply_scale(logical_geometry);
    init_tables(*s);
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

// Each lookup of this build that this processor runs, paired with the clear
// the same way.
bool runs_here(const plasma_lookup &lookup) { return (lookup.needs & ~processor_features()) == 0; }

void register_lookups() {
    for (const plasma_lookup &lookup : plasma_lookups()) {
        if (!runs_here(lookup)) continue;
        benchmark::RegisterBenchmark((std::string("BM_plasma_lookup_") + lookup.name).c_str(),
                                     [&lookup](benchmark::State &state) {
                                         auto s = started_intro();
                                         paired_with_clear(state, s->frame, frame_width * frame_height, [&] {
                                             plasma_render_with(lookup, s->plasma, s->frame, s->geo.screen_width,
                                                                s->geo.screen_height);
                                         });
                                     })
            ->UseManualTime();
    }
}

// The scroller runs through its text: the text moves, the pause comes once.
void BM_draw_scroller(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        scroller::draw_scroller(s->scroll, s->geo, s->frame, nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_scroller);

// Clear, plasma, scroller.
void BM_draw_frame(benchmark::State &state) {
    auto s = started_intro();
    for (auto _ : state) {
        draw_frame(*s);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_draw_frame);

void BM_plasma_init_field(benchmark::State &state) {
    auto p = std::make_unique<plasma_state>();
    for (auto _ : state) {
        plasma_init_field(*p, frame_width, frame_height);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_plasma_init_field)->Unit(benchmark::kMillisecond);

}  // namespace

// The plasma is to cost at most 2.5 clears of the frame through the AVX-512
// VBMI lookup and at most 8 through SSE2 (which measured 6.6 to 6.9 on the
// AMD EPYC processor of the build machine): the chosen lookup as the ratio
// of two medians and paired iteration by iteration, each lookup's paired
// ratio beside it.
int main(int argc, char **argv) {
    register_lookups();
    const plasma_lookup &chosen = plasma_choose_lookup(processor_features());
    for (const plasma_lookup &lookup : plasma_lookups())
        if (!runs_here(lookup))
            std::printf("plasma lookup %s not measured: this processor lacks %s\n", lookup.name, lookup.needs_text);
    std::printf("plasma lookup chosen for this processor: %s\n", chosen.name);
    const auto limit_of = [](const plasma_lookup &lookup) {
        const std::string name = lookup.name;
        return name == "avx512vbmi" ? 2.5 : name == "sse2" ? 8.0 : 0.0;
    };
    std::vector<ratio_line> lines{{"BM_plasma_render", "BM_clear", limit_of(chosen)},
                                  {"BM_plasma_after_clear", "", limit_of(chosen)}};
    for (const plasma_lookup &lookup : plasma_lookups())
        if (runs_here(lookup))
            lines.push_back({std::string("BM_plasma_lookup_") + lookup.name, "", limit_of(lookup)});
    return run_frame_benchmarks(argc, argv, "BM_clear", lines);
}
