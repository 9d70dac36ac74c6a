#pragma once
#include "glowpages.h"

namespace glowpages {

// The intro's side of its window, what the program's main calls.

// Start-up before the frame loop: the geometry scaled from the logical one,
// fb_open, pages_init. 0 when fb_open fails, then nothing is built.
int startup(intro_state &s);

// One whole frame: draw_frame, then fb_update; returns what fb_update returns.
int pages_frame(intro_state &s);

}  // namespace glowpages
