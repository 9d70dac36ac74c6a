#include "glowpages_window.h"

#include "fbwindow.h"

namespace glowpages {

int startup(intro_state &s) {
    s.geo = apply_scale(logical_geometry);
    if (!fb_open(title, s.geo.screen_width, s.geo.screen_height)) return 0;
    pages_init(s);
    return 1;
}

int pages_frame(intro_state &s) {
    draw_frame(s);
    return fb_update(s.frame);
}

}  // namespace glowpages
