#pragma once
#include "random_source.h"
#include "starwave.h"

namespace starwave {

// The intro's side of its window, what the program's main calls.

// Start-up before the frame loop: the geometry scaled from the logical one,
// fb_open, init_tables. 0 when fb_open fails, then nothing is built.
int startup(intro_state &s, random_source &rnd);

// One whole frame: draw_frame, then fb_update; returns what fb_update returns.
int render_frame(intro_state &s);

}  // namespace starwave
