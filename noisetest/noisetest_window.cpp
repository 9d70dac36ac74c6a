/*
 * Shows the noise in a window; start-up ignores the state, whose register its initialiser has
 * seeded.
 */
#include "noisetest_window.h"

#include "fbwindow.h"

namespace noisetest {

int startup(noise_state &) { return fb_open(title, frame_width, frame_height); }

int render_frame(noise_state &s) {
    draw_frame(s);
    return fb_update(s.frame);
}

}  // namespace noisetest
