#pragma once
#include <array>
#include <cstdint>

#include "glowpages_geometry.h"

namespace glowpages {

// Two humps of a half-sine of period 128 entries, 75 high:
// entry i = floor(75 * |sin(pi * (i - 40) / 128)|). Indices are reduced
// modulo 255, so entry 255 is never read.
extern const uint8_t bounce_table[256];

inline constexpr int wave_pattern_size = 54;
inline constexpr int wave_cycle = 55;
inline constexpr uint32_t white = 0xFFFFFF;

// Red up, blue up, red down, blue down to black: 54 colours.
constexpr std::array<uint32_t, wave_pattern_size> make_wave_pattern() {
    std::array<uint32_t, wave_pattern_size> t{};
    for (uint32_t k = 0; k < wave_pattern_size; ++k) {
        if (k < 15)
            t[k] = (0x11 * (k + 1)) << 16;
        else if (k < 27)
            t[k] = 0xFF0000 | 0x11 * (k - 14);
        else if (k < 41)
            t[k] = (0xEE - 0x11 * (k - 27)) << 16 | 0xCC;
        else
            t[k] = 0xCC - 0x11 * (k - 41);
    }
    return t;
}

inline constexpr std::array<uint32_t, wave_pattern_size> wave_pattern = make_wave_pattern();

// Steps of one band row: the frame's logical width plus 16.
inline constexpr int wave_steps = frame_width / 2 + 16;

// The wave's colour cycle, its three phases into bounce_table, and the
// colour of each frame pixel of a band row's line, counted from the row's
// offset (two pixels per step).
struct colour_wave {
    uint32_t wave_colours[wave_cycle];
    int32_t wave_phase_a, wave_phase_b, wave_phase_c;
    uint32_t stripe_colours[2 * wave_steps];
};

// Builds the 55-step cycle (the pattern, then its first entry once more, so
// the darkest red comes twice at the seam) and the stripe row from it, and
// puts the phases at 0.
void wave_init(colour_wave &w, const geometry &g);

// Tints every pixel that is exactly white in the band of 79 row pairs from
// wave_band_top down to the logo's last row, in 12-pixel stripes shifted per
// row pair by the sum of three bounce entries, then advances the phases.
// Pixels of any other colour are left alone.
void wave_recolour(colour_wave &w, const geometry &g, uint32_t *frame);

}  // namespace glowpages
