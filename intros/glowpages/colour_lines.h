#pragma once
#include <array>
#include <cstdint>

#include "glowpages_geometry.h"

namespace glowpages {

// A colour as three components; only the low 8 bits of each count.
struct rgb {
    int32_t red, green, blue;
};

constexpr uint32_t to_pixel(rgb c) {
    return (static_cast<uint32_t>(c.red) & 0xFF) << 16 | (static_cast<uint32_t>(c.green) & 0xFF) << 8 |
           (static_cast<uint32_t>(c.blue) & 0xFF);
}

inline constexpr int line_ramp_size = 59;
inline constexpr int ring_size = 61;

// 59 shades in steps of 17: red up, blue up to magenta, blue down, red down.
constexpr std::array<rgb, line_ramp_size> make_line_ramp() {
    std::array<rgb, line_ramp_size> t{};
    for (int k = 0; k < line_ramp_size; ++k) {
        if (k < 15)
            t[k] = {17 * (k + 1), 0, 0};
        else if (k < 30)
            t[k] = {255, 0, 17 * (k - 14)};
        else if (k < 44)
            t[k] = {255, 0, 255 - 17 * (k - 29)};
        else
            t[k] = {255 - 17 * (k - 44), 0, 0};
    }
    return t;
}

inline constexpr std::array<rgb, line_ramp_size> line_ramp = make_line_ramp();

// The two lines' colour rings: the ramp followed by two black entries, so a
// black gap of two segments travels along each line.
struct colour_lines {
    rgb top_ring[ring_size];
    rgb bottom_ring[ring_size];
    int32_t ring_toggle;
};

// Sets bottom_line_y 84 logical rows below the upper line and fills both
// rings.
void lines_init(colour_lines &l, geometry &g);

// Writes both lines (two rows each at scale 2) across the whole width, then,
// on every second call starting with the first, rotates the upper ring one
// place towards lower indices and the lower ring one place towards higher.
void lines_draw(colour_lines &l, const geometry &g, uint32_t *frame);

}  // namespace glowpages
