/*
 * Builds the effect tables once from the scaled geometry, then paints each frame back to front
 * over black.
 */
#include "starwave.h"

#include <algorithm>

#include "logo_art.h"

namespace starwave {

void init_tables(intro_state &s, random_source &rnd) {
    init_starfield(s.stars, s.geo, rnd);
    init_credits_colours(s.credits);
    init_credits_runs(s.credits, s.geo);
    scroller::init_scroller_tables(s.scroll, s.geo);
    init_palette_faders(s.logo_fader, s.bar_fader);
    find_opaque_runs(top_logo.data(), top_logo_rows, s.logo_runs);
    find_opaque_runs(bottom_bar.data(), bottom_bar_rows, s.bar_runs);
}

void draw_frame(intro_state &s) {
    std::fill(s.frame, s.frame + s.geo.screen_width * s.geo.screen_height, 0u);
    draw_starfield(s.stars, s.geo, s.frame);
    if (s.credits_enabled == 1) draw_credits(s.credits, s.geo, s.frame);
    // Takes the flag's address: a change made here reaches the logo and bar in this frame, the
    // credits above only in the next.
    scroller::draw_scroller(s.scroll, s.geo, s.frame, &s.credits_enabled);
    // At scale 2 this is column -2, row 46, so the image's first column is clipped away.
    draw_top_logo(s.logo_fader, s.logo_runs, -s.geo.scale, 23 * s.geo.scale, s.credits_enabled, s.geo, s.frame);
    draw_bottom_bar(s.bar_fader, s.bar_runs, -s.geo.scale, s.geo.screen_height - 26 * s.geo.scale, s.credits_enabled, s.geo,
                    s.frame);
}

}  // namespace starwave
