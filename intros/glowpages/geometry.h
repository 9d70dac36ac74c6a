#pragma once
#include <cstdint>

namespace glowpages {

// The picture's stored geometry, in logical 320 x 240 units until
// apply_scale multiplies it by `scale` once at start. bottom_line_y is set
// by lines_init, in frame pixels.
struct geometry {
    int32_t scale = 2;
    int32_t width = 320;
    int32_t height = 240;
    int32_t top_line_y = 78;
    int32_t bottom_line_y = 0;
};

void apply_scale(geometry &g);

// Top row of the logo: centred in the frame.
constexpr int32_t logo_y(const geometry &g) { return (g.height - 44 * g.scale) / 2; }

// First frame row of the colour wave.
constexpr int32_t wave_band_top(const geometry &g) { return g.top_line_y - 15 * g.scale; }

// The frame is sized for scale 2.
inline constexpr int32_t frame_width = 640;
inline constexpr int32_t frame_height = 480;

}  // namespace glowpages
