/*
 * Scales the geometry in place, leaving scale itself unchanged; a second call would compound.
 */
#include "geometry.h"

namespace starwave {

void apply_scale(geometry &g) {
    g.screen_width *= g.scale;
    g.screen_height *= g.scale;
    g.sine_amplitude *= static_cast<float>(g.scale);
    g.credits_x *= g.scale;
    g.credits_y *= g.scale;
}

}  // namespace starwave
