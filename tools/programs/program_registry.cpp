#include "program_registry.h"

#include "glowpages.h"
#include "glowwave.h"
#include "noisetest.h"
#include "starwave.h"

namespace {

// The intros draw at most one frame every 16 ms: 62.5 frames per second.
constexpr double intro_rate = 62.5;

const program_entry programs[] = {
    {"starwave", starwave::frame_width, starwave::frame_height, intro_rate, true, starwave::start, starwave::frame,
     "A parallax starfield and a sine scroller; then credits in flowing colours, a logo and a bar fade in."},
    {"glowwave", glowwave::frame_width, glowwave::frame_height, intro_rate, true, glowwave::start, glowwave::frame,
     "A palette-cycling plasma under the same sine scroller."},
    {"glowpages", glowpages::frame_width, glowpages::frame_height, intro_rate, true, glowpages::start,
     glowpages::frame, "Two travelling colour lines, a logo tinted by a swaying colour wave and six pages of text."},
    // No pacing: as fast as the layer presents; 60 frames per second for recordings.
    {"noisetest", noisetest::frame_width, noisetest::frame_height, 60.0, false, noisetest::start, noisetest::frame,
     "Grey noise from a shift register, drawn as fast as it can be shown."},
};

}  // namespace

std::span<const program_entry> all_programs() { return programs; }

const program_entry *find_program(std::string_view name) {
    for (const program_entry &p : programs)
        if (name == p.name) return &p;
    return nullptr;
}
