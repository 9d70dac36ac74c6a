/*
 * Joins the drawing to its window; scaling comes first because fb_open and init_tables both read
 * the scaled 640 x 480 size.
 */
#include "starwave_window.h"

#include "fbwindow.h"

namespace starwave {

int startup(intro_state &s, random_source &rnd) {
    s.geo = apply_scale(logical_geometry);
    if (!fb_open(title, s.geo.screen_width, s.geo.screen_height)) return 0;
    init_tables(s, rnd);
    return 1;
}

int render_frame(intro_state &s) {
    draw_frame(s);
    return fb_update(s.frame);
}

}  // namespace starwave
