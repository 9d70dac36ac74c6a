#pragma once
#include <cstdint>

#include "colour_lines.h"
#include "colour_wave.h"
#include "glowpages_geometry.h"
#include "logo.h"
#include "text_pages.h"

namespace glowpages {

inline constexpr const char *title = "JoQ! ZELK REMAKE";

// Everything the intro keeps: its scaled geometry, effect state and the
// frame. A value-initialised state is the state at process start; the caller
// owns it.
struct intro_state {
    geometry geo;
    colour_lines lines;
    colour_wave wave;
    text_pages pages;
    uint32_t frame[frame_width * frame_height];
};

// The intro's drawing, which opens and presents nothing (its window's side is
// glowpages_window.h). Start-up is s.geo = apply_scale(logical_geometry), the
// window, then pages_init.

// One-time set-up from the scaled geometry, in this order: the lines (which
// place the lower line), the wave's colour cycle, then the first page at its
// start row below the lower line.
void pages_init(intro_state &s);

// Draws one frame into s.frame: clear the band between the lines, the lines,
// the logo in white, the wave over the white, the page in white on top.
void draw_frame(intro_state &s);

}  // namespace glowpages
