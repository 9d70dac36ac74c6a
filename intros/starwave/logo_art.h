#pragma once
#include <array>
#include <cstdint>

#include "palette_fade.h"

namespace starwave {

// The logo at the top: an emblem at the left with the lettering across the
// width in rows 0 ... 87; below the emblem the blade (columns 34 ... 44) in
// rows 88 ... 138, crossed by a full-width line in rows 93 and 94; row 139
// empty. Indices 0 ... 15.
inline constexpr int top_logo_rows = 140;
extern const std::array<uint8_t, image_width * top_logo_rows> top_logo;

// The bar at the bottom: a full-width band in rows 10 ... 12 and a small
// emblem at the right end (columns 293 ... 319) in rows 0 ... 8. Indices
// 0 ... 14.
inline constexpr int bottom_bar_rows = 13;
extern const std::array<uint8_t, image_width * bottom_bar_rows> bottom_bar;

// 255 red, green, blue triples each. Only entries 0 ... 15 are used; the
// rest are black in the logo's palette and white in the bar's.
extern const std::array<uint8_t, 3 * palette_size> top_logo_palette;
extern const std::array<uint8_t, 3 * palette_size> bottom_bar_palette;

}  // namespace starwave
