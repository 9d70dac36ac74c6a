#pragma once
#include <array>
#include <cstdint>

#include "glowpages_geometry.h"

namespace glowpages {

inline constexpr int32_t logo_width = 320;
inline constexpr int32_t logo_height = 44;

// One-colour image, one byte per pixel row by row, 0 clear and 1 set.
extern const std::array<uint8_t, logo_width * logo_height> logo_image;

// Draws every set image pixel as a white 2 x 2 block from frame column 0
// and frame row y0 down, clipped to the frame.
void logo_draw(const geometry &g, uint32_t *frame, int32_t y0);

}  // namespace glowpages
