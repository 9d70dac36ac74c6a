#pragma once
// The stand-in ddraw.dll's check of its back surface after an Unlock: does
// the memory hold exactly the frame the program drew, in the reported pixel
// format, with every byte the layer must not write unchanged? Plain
// arithmetic on bytes, no platform calls, so that the unit tests run it
// natively.
//
// The memory: guard_bytes of fill, `height` rows of `pitch` bytes (the
// row's pixels at its start, little-endian, then a gap of fill), guard_bytes
// of fill.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace standin {

inline constexpr size_t guard_bytes = 64;

// A DirectDraw RGB format: bits per pixel and the channel masks.
struct pixel_format {
    uint32_t bits, red, green, blue;
};

struct surface_layout {
    uint32_t width, height;
    size_t pitch;  // at least row_bytes()
    pixel_format format;

    size_t bytes_per_pixel() const { return (format.bits + 7) / 8; }
    size_t row_bytes() const { return width * bytes_per_pixel(); }
    size_t memory_size() const { return guard_bytes + pitch * height + guard_bytes; }
};

// Fills the whole memory with a pattern that depends on each byte's offset,
// so that a misplaced copy of the surface's own bytes does not match it.
void fill_memory(std::span<uint8_t> memory);

// A 0xRRGGBB colour in the format: each channel keeps the top bits its mask
// has room for, placed at the mask's position. Independent of the layer's
// converter table on purpose.
uint32_t colour_in_format(uint32_t rgb, const pixel_format &format);

struct match_result {
    bool matches;
    std::string fault;  // the first difference when it does not match
};

// Compares the memory with `frame` (width x height 0xRRGGBB pixels, rows
// top to bottom). The fault names the first difference in memory order:
// "byte before the surface changed", "byte after the surface changed",
// "gap after row Y, byte X, changed" or "row Y byte X is 0xV, expected 0xW"
// (X counted from the row's start).
match_result surface_matches(std::span<const uint8_t> memory, const surface_layout &layout,
                             std::span<const uint32_t> frame);

}  // namespace standin
