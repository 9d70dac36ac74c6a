#pragma once
#include <cstdint>

#include "plasma.h"
#include "scroller.h"

namespace glowwave {

inline constexpr const char *title = "test";

// The stored geometry, logical 320 x 240 until apply_scale multiplies it by
// `scale` once at start. The scroller reads all four.
struct geometry {
    int32_t scale = 2;
    int32_t screen_width = 320;
    int32_t screen_height = 240;
    float sine_amplitude = 39.5f;
};

void apply_scale(geometry &g);

// Everything the intro keeps: geometry, effect state and the frame. The
// frame starts on a cache line, so that the plasma's 16-byte stores never
// straddle two.
struct intro_state {
    geometry geo;
    scroller::scroller_state scroll;
    plasma_state plasma;
    alignas(64) uint32_t frame[frame_width * frame_height];
};

// Start-up before the frame loop: scale, apply_scale, fb_open, then the
// scroller's tables, the plasma palette and the plasma field. 0 when fb_open
// fails, then nothing is built.
int startup(intro_state &s);

// Clear, plasma, scroller, fb_update; returns what fb_update returns.
int render_frame(intro_state &s);

// The program's one instance.
int start();
int frame();

}  // namespace glowwave
