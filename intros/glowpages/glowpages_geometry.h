#pragma once
#include <cstdint>

#include "intro_geometry.h"

namespace glowpages {

using geometry = intro_geometry;

// The picture's stored geometry in logical units, before apply_scale;
// bottom_line_y is set by lines_init, in frame pixels.
inline constexpr geometry logical_geometry{.scale = 2, .screen_width = 320, .screen_height = 240, .top_line_y = 78};

// Top row of the logo: centred in the frame.
constexpr int32_t logo_y(const geometry &g) { return (g.screen_height - 44 * g.scale) / 2; }

// First frame row of the colour wave.
constexpr int32_t wave_band_top(const geometry &g) { return g.top_line_y - 15 * g.scale; }

// The frame is sized for scale 2.
inline constexpr int32_t frame_width = 640;
inline constexpr int32_t frame_height = 480;

}  // namespace glowpages
