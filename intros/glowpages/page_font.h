#pragma once
#include <array>
#include <cstdint>

namespace glowpages {

// Character codes 32 (space) to 96 (grave accent), in code order.
inline constexpr int page_font_first = 32;
inline constexpr int page_font_cells = 65;

// 8 x 8 cells of one byte per pixel, row by row; the cell of code c starts
// at byte (c - 32) * 64. 0 is clear, 1 set.
extern const std::array<uint8_t, page_font_cells * 64> page_font;

}  // namespace glowpages
