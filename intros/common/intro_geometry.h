#pragma once
#include <cstdint>

// The stored geometry of an intro: the values that are written in logical
// 320 x 240 units and multiplied by `scale` once at start. Each intro keeps
// its logical values as a constant and its scaled values in its state, so a
// second start scales the constant again and never a scaled value.
// An intro leaves the values it has no use for at 0.
struct intro_geometry {
    int32_t scale = 2;
    int32_t screen_width = 320;
    int32_t screen_height = 240;
    float sine_amplitude = 0.0f;  // the sine scroller's wave (starwave, glowwave)
    int32_t credits_x = 0;        // top-left of starwave's credits block
    int32_t credits_y = 0;
    int32_t top_line_y = 0;       // glowpages' upper colour line
    // glowpages' lower colour line, in frame pixels: not scaled, lines_init
    // places it below the upper one.
    int32_t bottom_line_y = 0;
};

// The geometry multiplied by its `scale`: both screen sizes, the sine
// amplitude (a float multiply), the credits position and the upper line.
constexpr intro_geometry apply_scale(intro_geometry g) {
    g.screen_width *= g.scale;
    g.screen_height *= g.scale;
    g.sine_amplitude *= static_cast<float>(g.scale);
    g.credits_x *= g.scale;
    g.credits_y *= g.scale;
    g.top_line_y *= g.scale;
    return g;
}
