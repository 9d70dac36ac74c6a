#pragma once
#include <cstdint>

#include "credits.h"
#include "starwave_geometry.h"
#include "palette_fade.h"
#include "random_source.h"
#include "scroller.h"
#include "starfield.h"

namespace starwave {

inline constexpr const char *title = "JoQ! KALTROS #2 REMAKE";

// Everything the intro keeps: its scaled geometry, effect state and the
// frame. A value-initialised state is the state at process start; the caller
// owns it (one static instance in the program, fresh ones in tests and tools).
struct intro_state {
    geometry geo;
    starfield stars;
    scroller::scroller_state scroll;
    int32_t credits_enabled = 0;
    credits_state credits;
    palette_fader logo_fader;
    palette_fader bar_fader;
    image_runs logo_runs;  // the images' opaque runs, found at start
    image_runs bar_runs;
    uint32_t frame[frame_width * frame_height];
};

// One-time set-up of every effect's tables, in the intro's order. `rnd`
// places the stars: the program's never seeded rand.
void init_tables(intro_state &s, random_source &rnd);

// Start-up before the frame loop: the geometry scaled from the logical one,
// fb_open, init_tables. 0 when fb_open fails, then nothing is built.
int startup(intro_state &s, random_source &rnd);

// Draws one frame into s.frame: the stars, the credits once the scroller's
// marker has switched them on, the scroller, the logo and the bar.
void draw_frame(intro_state &s);

// One whole frame: draw_frame, then fb_update; returns what fb_update returns.
int render_frame(intro_state &s);

}  // namespace starwave
