#include "glowwave.h"

#include <algorithm>

namespace glowwave {

void init_tables(intro_state &s) {
    scroller::init_scroller_tables(s.scroll, s.geo);
    plasma_init_palette(s.plasma);
    plasma_init_field(s.plasma, s.geo.screen_width, s.geo.screen_height);
}

void draw_frame(intro_state &s) {
    std::fill(s.frame, s.frame + s.geo.screen_width * s.geo.screen_height, 0u);
    plasma_render(s.plasma, s.frame, s.geo.screen_width, s.geo.screen_height);
    // 'a' in the text switches nothing on here: there is no credits block.
    scroller::draw_scroller(s.scroll, s.geo, s.frame, nullptr);
}

}  // namespace glowwave
