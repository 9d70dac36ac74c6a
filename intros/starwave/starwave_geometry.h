#pragma once
#include <cstdint>

#include "intro_geometry.h"

namespace starwave {

using geometry = intro_geometry;

// The intro's stored geometry in logical units, before apply_scale.
inline constexpr geometry logical_geometry{.scale = 2,
                                           .screen_width = 320,
                                           .screen_height = 240,
                                           .sine_amplitude = 39.5f,
                                           .credits_x = 0,
                                           .credits_y = 125};

// The frame is sized for scale 2.
inline constexpr int32_t frame_width = 640;
inline constexpr int32_t frame_height = 480;

}  // namespace starwave
