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

// The intro's drawing, which opens and presents nothing (its window's side is
// starwave_window.h). Start-up is s.geo = apply_scale(logical_geometry), the
// window, then init_tables.

// One-time set-up of every effect's tables, in the intro's order, from the
// scaled geometry. `rnd` places the stars: the program's never seeded rand.
void init_tables(intro_state &s, random_source &rnd);

// Draws one frame into s.frame: the stars, the credits once the scroller's
// marker has switched them on, the scroller, the logo and the bar.
void draw_frame(intro_state &s);

}  // namespace starwave
