#include "program_registry.h"

#include "crt_rand.h"
#include "glowpages.h"
#include "glowwave.h"
#include "noisetest.h"
#include "plasma_lookup.h"
#include "program_summaries.h"
#include "starwave.h"

namespace {

// The intros draw at most one frame every 16 ms: 62.5 frames per second.
constexpr double intro_rate = 62.5;

// Each program's start-up but its window: what its own start-up does before
// and after fb_open.

// starwave places its stars with the runtime's rand: an instance gets a
// generator of its own, at the start of the sequence.
struct starwave_instance {
    starwave::intro_state intro;
    crt_rand rnd;
};
void prepare_starwave(starwave_instance &s) {
    s.intro.geo = apply_scale(starwave::logical_geometry);
    starwave::init_tables(s.intro, s.rnd);
}
void draw_starwave(starwave_instance &s) { starwave::draw_frame(s.intro); }
const uint32_t *starwave_frame(const starwave_instance &s) { return s.intro.frame; }

void prepare_glowwave(glowwave::intro_state &s) {
    s.geo = apply_scale(glowwave::logical_geometry);
    glowwave::init_tables(s);
}

void prepare_glowpages(glowpages::intro_state &s) {
    s.geo = apply_scale(glowpages::logical_geometry);
    glowpages::pages_init(s);
}

// The register starts at its seed in a fresh state: nothing to build.
void prepare_noisetest(noisetest::noise_state &) {}

// glowwave's ways of drawing: its plasma lookups.
constexpr program_paths glowwave_paths{
    [] { return glowwave::plasma_lookups().count; },
    [](size_t i) {
        const glowwave::plasma_lookup &l = glowwave::plasma_lookups().items[i];
        return program_path{l.name, (l.needs & ~glowwave::processor_features()) == 0 ? nullptr : l.needs_text};
    },
    [](void *s, size_t i) { static_cast<glowwave::intro_state *>(s)->plasma.lookup = &glowwave::plasma_lookups().items[i]; },
};

template <class State>
const uint32_t *frame_of(const State &s) {
    return s.frame;
}

// The entry's operations over an instance of State, made value-initialised
// on the heap (a frame is too large for the stack).
template <class State, void (*Prepare)(State &), void (*Draw)(State &),
          const uint32_t *(*Frame)(const State &) = frame_of<State>>
constexpr program_entry entry(const char *name, const char *title, int32_t width, int32_t height, double rate,
                              bool paced, const char *summary, const program_paths *paths = nullptr) {
    return {name,
            title,
            width,
            height,
            rate,
            paced,
            summary,
            [] { return static_cast<void *>(new State()); },
            [](void *s) { delete static_cast<State *>(s); },
            [](void *s) { Prepare(*static_cast<State *>(s)); },
            [](void *s) { Draw(*static_cast<State *>(s)); },
            [](const void *s) { return Frame(*static_cast<const State *>(s)); },
            paths};
}

constexpr program_entry programs[] = {
    entry<starwave_instance, prepare_starwave, draw_starwave, starwave_frame>(
        "starwave", starwave::title, starwave::frame_width, starwave::frame_height, intro_rate, true,
        STARWAVE_SUMMARY),
    entry<glowwave::intro_state, prepare_glowwave, glowwave::draw_frame>(
        "glowwave", glowwave::title, glowwave::frame_width, glowwave::frame_height, intro_rate, true,
        GLOWWAVE_SUMMARY, &glowwave_paths),
    entry<glowpages::intro_state, prepare_glowpages, glowpages::draw_frame>(
        "glowpages", glowpages::title, glowpages::frame_width, glowpages::frame_height, intro_rate, true,
        GLOWPAGES_SUMMARY),
    // No pacing: as fast as the layer presents; 60 frames per second for recordings.
    entry<noisetest::noise_state, prepare_noisetest, noisetest::draw_frame>(
        "noisetest", noisetest::title, noisetest::frame_width, noisetest::frame_height, 60.0, false,
        NOISETEST_SUMMARY),
};

}  // namespace

std::span<const program_entry> all_programs() { return programs; }

const program_entry *find_program(std::string_view name) {
    for (const program_entry &p : programs)
        if (name == p.name) return &p;
    return nullptr;
}
