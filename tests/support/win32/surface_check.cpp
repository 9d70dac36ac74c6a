/*
 * Fills a surface's memory with a position-dependent pattern and later walks it byte by byte:
 * guard and gap bytes must still hold the pattern, pixel bytes must equal the frame's colour
 * converted to the surface's format. fill_memory has to run before the drawing, on memory of the
 * same size, since surface_matches recomputes the pattern from offsets and keeps no copy.
 */
#include "surface_check.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace standin {

namespace {
// The fill of the byte at `offset` in the memory.
uint8_t fill_byte(size_t offset) { return static_cast<uint8_t>(offset * 131 + 7); }
}  // namespace

void fill_memory(std::span<uint8_t> memory) {
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = fill_byte(i);
}

uint32_t colour_in_format(uint32_t rgb, const pixel_format &format) {
    const struct {
        uint32_t mask;
        int shift;  // of the channel in rgb
    } channels[] = {{format.red, 16}, {format.green, 8}, {format.blue, 0}};
    uint32_t value = 0;
    for (const auto &c : channels) {
        if (!c.mask) continue;
        const uint32_t channel = rgb >> c.shift & 0xFF;
        // Without the cap, a mask wider than 8 bits would make the right shift below negative.
        const int bits = std::min(std::popcount(c.mask), 8);
        // Red 0x80 under mask 0xF800 has 5 bits: 0x80 >> 3 is 0x10, and shifted left by 11 it
        // gives 0x8000.
        value |= channel >> (8 - bits) << std::countr_zero(c.mask);
    }
    return value;
}

namespace {

std::string format_text(const char *format, unsigned a, unsigned b, unsigned c = 0, unsigned d = 0) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

match_result surface_matches(std::span<const uint8_t> memory, const surface_layout &layout,
                             std::span<const uint32_t> frame) {
    // The subtraction of guard_bytes and the index into frame below rely on these sizes.
    if (memory.size() != layout.memory_size() || layout.pitch < layout.row_bytes() ||
        frame.size() != static_cast<size_t>(layout.width) * layout.height)
        return {false, "memory, pitch or frame do not fit the surface's size"};
    const size_t end = memory.size() - guard_bytes, bytes_per_pixel = layout.bytes_per_pixel();
    for (size_t i = 0; i < memory.size(); ++i) {
        if (i < guard_bytes || i >= end) {
            if (memory[i] != fill_byte(i))
                return {false, std::string("byte ") + (i < guard_bytes ? "before" : "after") + " the surface changed"};
            continue;
        }
        const size_t offset = i - guard_bytes, y = offset / layout.pitch, x = offset % layout.pitch;
        const auto row = static_cast<unsigned>(y), byte = static_cast<unsigned>(x);
        if (x >= layout.row_bytes()) {
            if (memory[i] != fill_byte(i)) return {false, format_text("gap after row %u, byte %u, changed", row, byte)};
            continue;
        }
        const uint32_t want = colour_in_format(frame[y * layout.width + x / bytes_per_pixel], layout.format);
        // Lowest byte first: at 2 bytes per pixel, x = 5 is the high byte of pixel 2, want >> 8.
        const auto want_byte = static_cast<uint8_t>(want >> (8 * (x % bytes_per_pixel)));
        if (memory[i] != want_byte)
            return {false, format_text("row %u byte %u is 0x%x, expected 0x%x", row, byte, memory[i], want_byte)};
    }
    return {true, ""};
}

}  // namespace standin
