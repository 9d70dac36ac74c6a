#pragma once
#include "noisetest.h"

namespace noisetest {

// The program's side of its window, what its main calls.

// Start-up before the frame loop: fb_open for the frame, 0 when it fails.
int startup(noise_state &s);

// One whole frame: draw_frame, then fb_update; returns what fb_update returns.
int render_frame(noise_state &s);

}  // namespace noisetest
