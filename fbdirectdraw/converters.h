#pragma once
#include <cstddef>
#include <cstdint>

// Row converters from the frame's 32-bit pixels (0x00RRGGBB, bytes B, G, R, X
// in memory) into the pixel layouts a display surface may have. Pure data
// conversion: no platform calls, no state, no allocation.
//
// A converter writes exactly count x (bytes per output pixel) bytes from
// `destination` and nothing else. Neither pointer needs any alignment: every
// load and store goes through a memcpy-sized access. Source and destination
// never overlap. Channels are reduced by keeping their top bits (no rounding,
// no dithering). X is ignored by every converter except convert_rgb32, which
// copies it.
using pixel_converter = void (*)(const uint32_t *source, uint8_t *destination, uint32_t count);

void convert_rgb32(const uint32_t *source, uint8_t *destination, uint32_t count);   // B G R X
void convert_bgr32(const uint32_t *source, uint8_t *destination, uint32_t count);   // R G B 0
void convert_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count);   // B G R
void convert_bgr24(const uint32_t *source, uint8_t *destination, uint32_t count);   // R G B
void convert_rgb565(const uint32_t *source, uint8_t *destination, uint32_t count);  // R5 G6 B5
void convert_bgr565(const uint32_t *source, uint8_t *destination, uint32_t count);  // B5 G6 R5
void convert_rgb555(const uint32_t *source, uint8_t *destination, uint32_t count);  // 0 R5 G5 B5
void convert_bgr555(const uint32_t *source, uint8_t *destination, uint32_t count);  // 0 B5 G5 R5

// The converter for a display layout given as bits per pixel (its storage
// size: 16 for 5-5-5) and the red, green and blue masks, or null when no
// converter writes that layout. All four values must match exactly.
pixel_converter choose_converter(uint32_t bits_per_pixel, uint32_t red_mask, uint32_t green_mask,
                                 uint32_t blue_mask);

// The two implementations behind the converters, exposed so that tests and
// benchmarks can compare them.
namespace converter_paths {

// One pixel at a time by the formula of each layout. The converters use these
// where the processor's MMX packed operations are not available.
void portable_rgb32(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_bgr32(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_bgr24(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_rgb565(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_bgr565(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_rgb555(const uint32_t *source, uint8_t *destination, uint32_t count);
void portable_bgr555(const uint32_t *source, uint8_t *destination, uint32_t count);

#if defined(__MMX__)
// MMX packed routines, in the converters' argument order, two pixels to a
// 64-bit register, whole groups first and the rest one pixel at a time. Each
// ends with emms. The 5-6-5 routine serves both 5-6-5 layouts; `shifts`
// picks which channel goes to the top: the pixel is shifted down by `bottom`
// for the channel at the bottom and up by `top` for the one on top, whose 5
// bits are then at bits 19-23 (rgb565_shifts: blue and red as they are,
// bgr565_shifts: red at the bottom, blue on top); it is made for those two.
// Likewise the 5-5-5 routine's `multipliers` (rgb555_multipliers or
// bgr555_multipliers).
struct packed_565_shifts {
    int bottom, top;
};
inline constexpr packed_565_shifts rgb565_shifts{3, 0};
inline constexpr packed_565_shifts bgr565_shifts{19, 16};
inline constexpr uint64_t rgb555_multipliers = 0x2000000820000008ull;
inline constexpr uint64_t bgr555_multipliers = 0x0008200000082000ull;

void packed_copy(const uint32_t *source, uint8_t *destination, size_t byte_count);  // 64-byte blocks
void packed_rgb24(const uint32_t *source, uint8_t *destination, uint32_t count);    // groups of 4
template <packed_565_shifts shifts>
void packed_565(const uint32_t *source, uint8_t *destination, uint32_t count);      // groups of 4
void packed_555(const uint32_t *source, uint8_t *destination, uint32_t count,
                uint64_t multipliers);                                              // groups of 8
#endif

}  // namespace converter_paths
