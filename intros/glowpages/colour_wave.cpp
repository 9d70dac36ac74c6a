#include "colour_wave.h"

namespace glowpages {

const uint8_t bounce_table[256] = {
    62, 61, 60, 59, 57, 56, 55, 54, 53, 51, 50, 48, 47, 46, 44, 43,
    41, 40, 38, 36, 35, 33, 32, 30, 28, 26, 25, 23, 21, 20, 18, 16,
    14, 12, 11,  9,  7,  5,  3,  1,  0,  1,  3,  5,  7,  9, 11, 12,
    14, 16, 18, 20, 21, 23, 25, 26, 28, 30, 32, 33, 35, 36, 38, 40,
    41, 43, 44, 46, 47, 48, 50, 51, 53, 54, 55, 56, 57, 59, 60, 61,
    62, 63, 64, 65, 66, 66, 67, 68, 69, 69, 70, 71, 71, 72, 72, 73,
    73, 73, 74, 74, 74, 74, 74, 74, 75, 74, 74, 74, 74, 74, 74, 73,
    73, 73, 72, 72, 71, 71, 70, 69, 69, 68, 67, 66, 66, 65, 64, 63,
    62, 61, 60, 59, 57, 56, 55, 54, 53, 51, 50, 48, 47, 46, 44, 43,
    41, 40, 38, 36, 35, 33, 32, 30, 28, 26, 25, 23, 21, 20, 18, 16,
    14, 12, 11,  9,  7,  5,  3,  1,  0,  1,  3,  5,  7,  9, 11, 12,
    14, 16, 18, 20, 21, 23, 25, 26, 28, 30, 32, 33, 35, 36, 38, 40,
    41, 43, 44, 46, 47, 48, 50, 51, 53, 54, 55, 56, 57, 59, 60, 61,
    62, 63, 64, 65, 66, 66, 67, 68, 69, 69, 70, 71, 71, 72, 72, 73,
    73, 73, 74, 74, 74, 74, 74, 74, 75, 74, 74, 74, 74, 74, 74, 73,
    73, 73, 72, 72, 71, 71, 70, 69, 69, 68, 67, 66, 66, 65, 64, 63,
};

void wave_init(colour_wave &w) {
    for (int i = 0; i < wave_pattern_size; ++i) w.wave_colours[i] = wave_pattern[i];
    w.wave_colours[wave_cycle - 1] = wave_pattern[0];
    w.wave_phase_a = 0;
    w.wave_phase_b = 0;
    w.wave_phase_c = 0;
}

namespace {

inline void tint(uint32_t *p, uint32_t colour) {
    if (*p == white) *p = colour;
}

}  // namespace

void wave_recolour(colour_wave &w, const geometry &g, uint32_t *frame) {
    constexpr int band_rows = 79;
    const int32_t width = g.width;
    const int32_t steps = width / g.scale + 16;
    // 44 / scale, plus 10 at scale 2: the stripe the row starts in.
    const int32_t first_entry = 44 / g.scale + (g.scale == 2 ? 10 : 0);
    int32_t a = w.wave_phase_a, b = w.wave_phase_b, c = w.wave_phase_c;
    for (int k = 0; k < band_rows; ++k) {
        const int32_t y = wave_band_top(g) + k * g.scale;
        const int32_t offset = bounce_table[a] + bounce_table[b] + bounce_table[c];
        // Indexed flat, not per row: steps past the right edge carry over to
        // the left of the next frame row. That colours the part of each row
        // left of the offset and stays inside the frame (the last band row
        // reaches at most 225 + 2 * 335 + 1 columns into its second row).
        uint32_t *p = frame + y * width + offset;
        for (int32_t m = 0; m < steps; ++m, p += g.scale) {
            const uint32_t colour = w.wave_colours[(first_entry + (m + 1) / 6) % wave_cycle];
            tint(p, colour);
            tint(p + width, colour);
            tint(p + width + 1, colour);
            tint(p + 1, colour);
        }
        a = (a + 125) % 255;
        b = (b + 4) % 255;
        if (c > 0) --c;
    }
    w.wave_phase_a = (w.wave_phase_a + 2) % 255;
    w.wave_phase_b = (w.wave_phase_b + 1) % 255;
    w.wave_phase_c = (w.wave_phase_c + 2) % 255;
}

}  // namespace glowpages
