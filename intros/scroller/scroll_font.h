#pragma once
#include <array>
#include <cstdint>

namespace scroller {

// 64 glyphs for the character codes 32 (space) to 95 ('_'), glyph n for code
// 32 + n: 16 rows of 16 bytes each, 0 clear, 1 set.
inline constexpr int32_t scroll_font_glyphs = 64;
inline constexpr int32_t scroll_glyph_size = 16;
inline constexpr int32_t scroll_glyph_bytes = scroll_glyph_size * scroll_glyph_size;

extern const std::array<uint8_t, scroll_font_glyphs * scroll_glyph_bytes> scroll_font;

}  // namespace scroller
