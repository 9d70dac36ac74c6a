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

// One-time set-up, in this order: the lines (which place the lower line),
// the wave's colour cycle, then the first page at its start row below the
// lower line.
void pages_init(intro_state &s);

// Start-up before the frame loop: the geometry scaled from the logical one,
// fb_open, pages_init.
// 0 when fb_open fails, then nothing is built.
int startup(intro_state &s);

// Draws one frame into s.frame: clear the band between the lines, the lines,
// the logo in white, the wave over the white, the page in white on top.
void draw_frame(intro_state &s);

// One whole frame: draw_frame, then fb_update; returns what fb_update returns.
int pages_frame(intro_state &s);

}  // namespace glowpages
