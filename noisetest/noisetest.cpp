#include "noisetest.h"

#include "fbwindow.h"

namespace noisetest {

int render_frame(noise_state &s) {
    draw_noise(s);
    return fb_update(s.frame);
}

int startup(noise_state &) { return fb_open(title, frame_width, frame_height); }

}  // namespace noisetest
