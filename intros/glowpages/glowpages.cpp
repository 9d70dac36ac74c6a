#include "glowpages.h"

#include <algorithm>

namespace glowpages {

void pages_init(intro_state &s) {
    lines_init(s.lines, s.geo);
    wave_init(s.wave, s.geo);
    pages_reset(s.pages, s.geo);
}

void draw_frame(intro_state &s) {
    const geometry &g = s.geo;
    // Rows 158 and 159 are left alone: only a page could reach them.
    const int32_t first = g.top_line_y + 4;
    if (first < g.bottom_line_y) std::fill(s.frame + first * g.screen_width, s.frame + g.bottom_line_y * g.screen_width, 0u);
    lines_draw(s.lines, g, s.frame);
    logo_draw(g, s.frame, logo_y(g));
    wave_recolour(s.wave, g, s.frame);
    page_step(s.pages, g, s.frame);
}

}  // namespace glowpages
