#pragma once
#include <cstdint>

#include "intro_geometry.h"
#include "plasma.h"
#include "scroller.h"

namespace glowwave {

inline constexpr const char *title = "test";

using geometry = intro_geometry;

// The stored geometry in logical units, before apply_scale. The scroller
// reads all four values.
inline constexpr geometry logical_geometry{
    .scale = 2, .screen_width = 320, .screen_height = 240, .sine_amplitude = 39.5f};

// Everything the intro keeps: its scaled geometry, effect state and the
// frame. A value-initialised state is the state at process start; the caller
// owns it. The frame starts on a cache line, so that the plasma's 16-byte
// stores never straddle two.
struct intro_state {
    geometry geo;
    scroller::scroller_state scroll;
    plasma_state plasma;
    alignas(64) uint32_t frame[frame_width * frame_height];
};

// The intro's drawing, which opens and presents nothing (its window's side is
// glowwave_window.h). Start-up is s.geo = apply_scale(logical_geometry), the
// window, then init_tables.

// One-time set-up from the scaled geometry, in this order: the scroller's
// tables, the plasma palette, the plasma field.
void init_tables(intro_state &s);

// Draws one frame into s.frame: clear, plasma, scroller.
void draw_frame(intro_state &s);

}  // namespace glowwave
