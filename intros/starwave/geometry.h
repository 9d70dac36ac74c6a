#pragma once
#include <cstdint>

namespace starwave {

// The intro's stored geometry, in logical 320 x 240 units until apply_scale
// multiplies it by `scale` once at start.
struct geometry {
    int32_t scale = 2;
    int32_t screen_width = 320;
    int32_t screen_height = 240;
    float sine_amplitude = 39.5f;
    int32_t credits_x = 0;
    int32_t credits_y = 125;
};

void apply_scale(geometry &g);

// The frame is sized for scale 2.
inline constexpr int32_t frame_width = 640;
inline constexpr int32_t frame_height = 480;

}  // namespace starwave
