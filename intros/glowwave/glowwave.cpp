#include "glowwave.h"

#include <algorithm>

#include "fbwindow.h"

namespace glowwave {

int startup(intro_state &s) {
    s.geo = apply_scale(logical_geometry);
    if (!fb_open(title, s.geo.screen_width, s.geo.screen_height)) return 0;
    scroller::init_scroller_tables(s.scroll, s.geo);
    plasma_init_palette(s.plasma);
    plasma_init_field(s.plasma, s.geo.screen_width, s.geo.screen_height);
    return 1;
}

void draw_frame(intro_state &s) {
    std::fill(s.frame, s.frame + s.geo.screen_width * s.geo.screen_height, 0u);
    plasma_render(s.plasma, s.frame, s.geo.screen_width, s.geo.screen_height);
    // 'a' in the text switches nothing on here: there is no credits block.
    scroller::draw_scroller(s.scroll, s.geo, s.frame, nullptr);
}

int render_frame(intro_state &s) {
    draw_frame(s);
    return fb_update(s.frame);
}

}  // namespace glowwave
