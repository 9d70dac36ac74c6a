#include "program_registry.h"

#include "glowpages.h"
#include "glowwave.h"
#include "noisetest.h"
#include "starwave.h"

namespace {

// The intros draw at most one frame every 16 ms: 62.5 frames per second.
constexpr double intro_rate = 62.5;

const program_entry programs[] = {
    {"starwave", starwave::frame_width, starwave::frame_height, intro_rate, true, starwave::start, starwave::frame},
    {"glowwave", glowwave::frame_width, glowwave::frame_height, intro_rate, true, glowwave::start, glowwave::frame},
    {"glowpages", glowpages::frame_width, glowpages::frame_height, intro_rate, true, glowpages::start,
     glowpages::frame},
    // No pacing: as fast as the layer presents; 60 frames per second for recordings.
    {"noisetest", noisetest::frame_width, noisetest::frame_height, 60.0, false, noisetest::start, noisetest::frame},
};

}  // namespace

std::span<const program_entry> all_programs() { return programs; }

const program_entry *find_program(std::string_view name) {
    for (const program_entry &p : programs)
        if (name == p.name) return &p;
    return nullptr;
}
